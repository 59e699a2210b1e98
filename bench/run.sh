#!/bin/sh
# Runs every benchmark program of the build and prints its figures.
build=${1:-build}
status=0
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
echo "== web_page" && python3 "$(dirname "$0")/web_page.py" "$build" || status=1
exit $status
