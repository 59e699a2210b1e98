#!/bin/sh
# Builds the test BBS (Synchronet, Linux) from its source archives into a folder of the build,
# once, with no network. Usage: install-synchronet.sh ARCHIVES DEST
# DEST gets DEST/sbbs/ (the board's tree, its programs in DEST/sbbs/exec/). A second run with the
# same archives (and the same recipe) finds DEST/.installed and does nothing; otherwise DEST/sbbs
# is built afresh. JOBS sets make's -j (default: every core).
set -eu
archives=$(cd "${1:?usage: install-synchronet.sh ARCHIVES DEST}" && pwd)
mkdir -p "${2:?usage: install-synchronet.sh ARCHIVES DEST}"
dest=$(cd "$2" && pwd)
jobs=${JOBS:-$(nproc)}
src_tar=$(cd "$archives" && ls synchronet-*-src.tar.xz | head -1)
cl_zip=$(cd "$archives" && ls cryptlib-*.zip | head -1)      # wanted as 3rdp/dist/cryptlib.zip
js_tgz=$(cd "$archives" && ls js185-libmozjs.tgz | head -1)  # wanted as 3rdp/dist/libmozjs.tgz
recipe=1  # raise when the steps below change
stamp="$dest/.installed"
sums=$( (echo "recipe $recipe"; cd "$archives" && sha256sum "$src_tar" "$cl_zip" "$js_tgz") )
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sums" ] && [ -x "$dest/sbbs/exec/sbbs" ]; then
  exit 0
fi
for t in gcc g++ make patch perl python3 unzip zip xz pkg-config autoconf2.13; do
  command -v "$t" >/dev/null || { echo "Missing tool for the Synchronet build: $t" >&2; exit 1; }
done
echo "Installing Synchronet into $dest (once, $jobs jobs)"
rm -rf "$dest/sbbs" "$stamp"
xz -dc "$archives/$src_tar" | tar -xf - -C "$dest"
cp "$archives/$cl_zip" "$dest/sbbs/3rdp/dist/cryptlib.zip"
cp "$archives/$js_tgz" "$dest/sbbs/3rdp/dist/libmozjs.tgz"
log="$dest/install.log"
: > "$log"
quiet() { "$@" >>"$log" 2>&1 || { echo "Failed: $* (see $log)" >&2; tail -20 "$log" >&2; exit 1; }; }

src="$dest/sbbs/src/sbbs3"
# The tree has no .git: GIT=NO, and the two headers its git rule would write.
commit=$(echo "$src_tar" | sed -n 's/.*-\([0-9a-f]\{7,\}\)-src\.tar\.xz$/\1/p')
printf '#define GIT_HASH "%s"\n#define GIT_DATE ""\n#define GIT_TIME 0\n' "${commit:-unknown}" > "$src/git_hash.h"
printf '#define GIT_BRANCH "master"\n' > "$src/git_branch.h"

mk="RELEASE=1 GIT=NO NO_ABSOLUTE_RPATH=1"
cd "$src"
quiet make $mk -j"$jobs" cl js
# The server libraries link with -lsbbs but do not depend on it in the makefile: built first,
# a parallel 'all' cannot try to link them before it exists.
quiet make $mk -j"$jobs" libsbbs
make $mk -j"$jobs" all >>"$log" 2>&1 || quiet make $mk all
quiet make $mk SBBSEXEC="$dest/sbbs/exec" install
quiet make -C "$dest/sbbs/exec" BAJAPATH=./baja
echo "$sums" > "$stamp"
