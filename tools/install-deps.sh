#!/bin/sh
# Installs the Debian packages that the build and the tests need, when any is missing.
# As root it runs apt-get itself; otherwise it prints the one command to run.
set -e
packages="cmake g++ make pkg-config libsdl2-dev libx11-dev libxext-dev libncurses-dev libpng-dev googletest libgtest-dev
libbenchmark-dev libvterm-dev xvfb xauth xterm x11-utils locales fortunes-de fortune-mod clang libclang-rt-dev ansilove strace"
missing=""
# --bbs: also what the test BBS (ENiGMA½, make test-bbs) needs to build its native modules and to
# run: Node.js with npm (Debian's two packages, or one nodejs that carries npm), libvips for its
# image module, Python for the module builds; the compiler is in the list above. For the callers'
# real terminals: Chromium (the web caller's browser), xterm, xwd, xdotool and setxkbmap (the
# desktop caller, under the Xvfb above: its window read back, keys typed at a German keyboard) and
# the font both draw with. Synchronet, built from its source archives, needs its build tools and
# libraries (zip for its JavaScript engine's configure, autoconf2.13 for the same).
if [ "$1" = "--bbs" ]; then
  packages="$packages libvips-dev python3 chromium xterm x11-apps xdotool x11-xkb-utils fonts-dejavu-core"
  packages="$packages gcc patch perl unzip zip xz-utils autoconf2.13 libarchive-dev zlib1g-dev libssl-dev
libsqlite3-dev libnspr4-dev"
  command -v node >/dev/null 2>&1 || packages="$packages nodejs"
  command -v npm >/dev/null 2>&1 || packages="$packages npm"
fi
# --web: also what the intro for the browser (make web) and its test need: emscripten with the
# JavaScript parser its optimiser loads, headless Chromium, and Python's WebSocket client for the
# browser's DevTools protocol.
if [ "$1" = "--web" ]; then
  packages="$packages emscripten node-acorn chromium python3 python3-websocket"
fi
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends $missing >/dev/null || {
    apt-get update >/dev/null && apt-get install -y --no-install-recommends $missing >/dev/null; }
else
  echo "These packages are missing:$missing"
  echo "Install them with:  sudo apt-get install$missing"
  exit 1
fi
