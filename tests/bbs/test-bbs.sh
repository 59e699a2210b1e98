#!/bin/sh
# make test-bbs: the door under real BBS packages. Installs ENiGMA½ and builds Synchronet from
# their source archives into the build folder (once; later runs reuse them while the archives are
# unchanged) and the web caller's browser terminal from the npm registry (web/package-lock.json,
# once), builds the door, and runs the scenarios of run.py (all, or those named as arguments) with
# scripted callers, the packages one after the other.
# BBS=enigma|synchronet|all picks the packages (all by default); BUILD names the build folder,
# BBS_ARCHIVES the folder of the archives (../shared/bbs, Synchronet's in its synchronet/).
set -e
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
archives=${BBS_ARCHIVES:-../shared/bbs}
want=${BBS:-all}
case $want in enigma|synchronet|all) ;; *) echo "BBS must be enigma, synchronet or all, not \"$want\""; exit 2;; esac
packages=""
if [ "$want" != synchronet ]; then
  found=yes
  for a in enigma-bbs telnet-socket node-buffers; do
    ls "$archives/$a"-*.tar.gz >/dev/null 2>&1 || found=no
  done
  if [ $found = yes ]; then packages="$packages enigma"
  else echo "No ENiGMA½ archives in $archives (set BBS_ARCHIVES): ENiGMA½ is left out."; fi
fi
if [ "$want" != enigma ]; then
  if ls "$archives/synchronet"/synchronet-*-src.tar.xz "$archives/synchronet"/cryptlib-*.zip \
        "$archives/synchronet"/js185-libmozjs.tgz >/dev/null 2>&1; then packages="$packages synchronet"
  else echo "No Synchronet archives in $archives/synchronet (set BBS_ARCHIVES): Synchronet is left out."; fi
fi
[ -n "$packages" ] || exit 0
tools/install-deps.sh --bbs
${MAKE:-make} --no-print-directory build BUILD="$build"
mkdir -p "$build"
build=$(cd "$build" && pwd)
status=0
for p in $packages; do
  case $p in
  enigma)
    tests/bbs/install-enigma.sh "$archives" "$build/enigma"
    tests/bbs/install-web.sh "$build/web"
    python3 -B tests/bbs/run.py --build "$build" --bbs enigma --enigma "$build/enigma/enigma-bbs" "$@" || status=1;;
  synchronet)
    # Built with every core: the build is the long part, the scenarios run one after another.
    tests/bbs/install-synchronet.sh "$archives/synchronet" "$build/synchronet"
    python3 -B tests/bbs/run.py --build "$build" --bbs synchronet --synchronet "$build/synchronet/sbbs" "$@" || status=1;;
  esac
done
exit $status
