#!/bin/sh
# make test-bbs: the door under a real BBS. Installs ENiGMA½ from its source archives into the
# build folder (once; later runs reuse it) and the web caller's browser terminal from the npm
# registry (web/package-lock.json, once), builds the door, and runs the scenarios of run.py (all,
# or those named as arguments) with scripted callers.
# BUILD names the build folder, BBS_ARCHIVES the folder of the archives (../shared/bbs).
set -e
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
archives=${BBS_ARCHIVES:-../shared/bbs}
for a in enigma-bbs telnet-socket node-buffers; do
  if ! ls "$archives/$a"-*.tar.gz >/dev/null 2>&1; then
    echo "No ENiGMA½ archives in $archives (set BBS_ARCHIVES): the BBS test is left out."
    exit 0
  fi
done
tools/install-deps.sh --bbs
${MAKE:-make} --no-print-directory build BUILD="$build"
mkdir -p "$build"
build=$(cd "$build" && pwd)
tests/bbs/install-enigma.sh "$archives" "$build/enigma"
tests/bbs/install-web.sh "$build/web"
exec python3 -B tests/bbs/run.py --build "$build" --enigma "$build/enigma/enigma-bbs" "$@"
