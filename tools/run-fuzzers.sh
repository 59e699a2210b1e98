#!/bin/sh
# Runs every fuzz target of a fuzz build, each on its own corpus (fuzz/corpus/<name>, seeded from
# the test fixtures; new inputs go to the build's fuzz-work/<name>/corpus, not into the tree), and
# prints per target the executions, the seconds, the coverage and what it found.
#
#   tools/run-fuzzers.sh BUILD SECONDS [RUNS]
#
# SECONDS bounds each target's time; RUNS, when given and not 0, stops a target after that many
# executions instead (SECONDS then still bounds it). Environment:
#   FUZZ_JOBS      processes per target, sharing its corpus (default 1)
#   FUZZ_PARALLEL  targets run at the same time (default 1)
#   FUZZ_TARGETS   names of the targets to run, separated by blanks (default all)
#   FUZZ_FLAGS     more libFuzzer flags for every target (e.g. -max_len=300)
# Exit status 1 when any target found a fault; its input is kept in fuzz-work/<name>/.
set -u

run_one() {
  name=$1
  target=$build/bin/fuzz_$name
  corpus=$source_dir/fuzz/corpus/$name
  work=$build/fuzz-work/$name
  rm -rf "$work"
  mkdir -p "$corpus" "$work/corpus"
  limits="-max_total_time=$seconds ${FUZZ_FLAGS:-}"
  [ "$runs" -gt 0 ] && limits="$limits -runs=$(( (runs + jobs - 1) / jobs ))"
  start=$(date +%s)
  if [ "$jobs" -gt 1 ]; then
    # Each job writes fuzz-<n>.log into the current directory.
    (cd "$work" && "$target" -jobs="$jobs" -workers="$jobs" $limits -print_final_stats=1 \
       -artifact_prefix="$work/" "$work/corpus" "$corpus" > "$work/main.log" 2>&1)
  else
    "$target" $limits -print_final_stats=1 -artifact_prefix="$work/" \
      "$work/corpus" "$corpus" > "$work/fuzz-0.log" 2>&1
  fi
  status=$?
  seconds_taken=$(( $(date +%s) - start ))
  executions=$(cat "$work"/fuzz-*.log | awk '/stat::number_of_executed_units/ {n += $2} END {print n + 0}')
  coverage=$(cat "$work"/fuzz-*.log | awk '/cov: / {for (i = 1; i < NF; ++i) {
      if ($i == "cov:" && $(i + 1) > c) c = $(i + 1); if ($i == "ft:" && $(i + 1) > f) f = $(i + 1) } }
      END {print "cov " c + 0 " ft " f + 0}')
  units=$(ls "$work/corpus" | wc -l)
  found=$(ls "$work" | grep -cE '^(crash|leak|timeout|oom)-')
  verdict=clean
  if [ "$found" -gt 0 ] || { [ "$jobs" -le 1 ] && [ "$status" -ne 0 ]; }; then
    verdict="FAULT (see $work)"
  fi
  printf '%-20s %10s executions %6ss  %s  %s new units  %s\n' "$name" "$executions" \
    "$seconds_taken" "$coverage" "$units" "$verdict"
  [ "$verdict" = clean ]
}

# One target, called by the loop below with the settings in the environment.
if [ "${1:-}" = --one ]; then
  run_one "$2"
  exit $?
fi

build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${2:-60}
runs=${3:-0}
jobs=${FUZZ_JOBS:-1}
parallel=${FUZZ_PARALLEL:-1}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
export build seconds runs jobs source_dir

names=${FUZZ_TARGETS:-}
if [ -z "$names" ]; then
  for target in "$build"/bin/fuzz_*; do
    [ -x "$target" ] && names="$names $(basename "$target" | sed 's/^fuzz_//')"
  done
fi

mkdir -p "$build/fuzz-work"
summary=$build/fuzz-work/summary.txt
# Up to $parallel targets at once; xargs exits non-zero when any of them found a fault.
printf '%s\n' $names | xargs -P "$parallel" -I{} "$0" --one {} > "$summary"
status=$?
cat "$summary"
[ $status -eq 0 ] || exit 1
