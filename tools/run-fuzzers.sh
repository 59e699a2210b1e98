#!/bin/sh
# Runs every fuzz target of a fuzz build for the given number of seconds, each on its own corpus
# (fuzz/corpus/<name>, seeded from the test fixtures), and prints the executions each reached.
set -u
build=${1:-build-fuzz}
seconds=${2:-60}
status=0
for target in "$build"/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target" | sed 's/^fuzz_//')
  corpus=fuzz/corpus/$name
  work=$build/fuzz-work/$name
  mkdir -p "$corpus" "$work"
  printf '%-24s ' "$name"
  if "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" \
       "$work" "$corpus" > "$work/log.txt" 2>&1; then
    grep -m1 'stat::number_of_executed_units' "$work/log.txt" | awk '{print $2 " executions"}'
  else
    echo "FAILED (see $work/log.txt)"
    tail -n 30 "$work/log.txt"
    status=1
  fi
done
exit $status
