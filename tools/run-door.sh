#!/bin/sh
# Runs the door in a door directory and tells how it ended, as a BBS reads its exit code. The
# ends of a session are no failure; exit code 0 (the door could not start, or its joke files
# could not be used) and anything the door does not leave itself (a crash) are.
door=$1; dir=$2
[ -n "$door" ] && [ -n "$dir" ] || { echo "usage: tools/run-door.sh DOOR-PROGRAM DOOR-DIRECTORY" >&2; exit 2; }
door=$(cd "$(dirname "$door")" && pwd)/$(basename "$door")
cd "$dir" || exit 1
"$door"
code=$?
case $code in
  27) meaning="the normal end, the caller left with ESC" ;;
  1) meaning="carrier lost" ;;
  2) meaning="hung up or locked out by the system operator" ;;
  3) meaning="the caller's time was used up" ;;
  4) meaning="keyboard inactivity" ;;
  5) meaning="returned to the BBS by the system operator" ;;
  0) meaning="the door could not start, or could not use its joke files (see its message above)" ;;
  *) if [ "$code" -gt 128 ]; then meaning="killed by signal $((code - 128))"; else meaning="not an exit code of the door"; fi ;;
esac
echo "zanibuss ended with exit code $code: $meaning."
case $code in
  [1-5]|27) exit 0 ;;
  *) exit 1 ;;
esac
