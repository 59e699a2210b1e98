#!/bin/sh
# Prepares a door directory: the bundled jokes built into a database, the screens, a configuration.
set -e
build=$1; dir=$2
mkdir -p "$dir"
for f in data/screens/*; do [ -f "$f" ] && cp "$f" "$dir/"; done
[ -f "$dir/ZANIBUS!.CFG" ] || cp data/ZANIBUS!.CFG "$dir/" 2>/dev/null || : > "$dir/ZANIBUS!.CFG"
if [ -f data/jokes/witze.txt ]; then
  "$build/bin/zanibus-jokes" build data/jokes/*.txt "$dir"
fi
