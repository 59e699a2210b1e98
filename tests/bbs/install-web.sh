#!/bin/sh
# Installs the web caller's browser terminal (the npm packages of web/package-lock.json) into a
# folder of the build, once: a second run finds DEST/.installed matching the lock file and does
# nothing. Usage: install-web.sh DEST
set -e
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
dest=$(cd "$1" && pwd)
stamp="$dest/.installed"
sums=$(cat "$here/web/package.json" "$here/web/package-lock.json" | sha256sum)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sums" ] && [ -d "$dest/node_modules/@xterm/xterm" ]; then
  exit 0
fi
echo "Installing the web caller's terminal into $dest (once)"
rm -rf "$dest/node_modules" "$stamp"
cp "$here/web/package.json" "$here/web/package-lock.json" "$dest/"
export npm_config_update_notifier=false
(cd "$dest" && npm ci --no-audit --no-fund --ignore-scripts >"$dest/install.log" 2>&1) || {
  echo "Failed: npm ci in $dest (see $dest/install.log)"; tail -20 "$dest/install.log"; exit 1; }
echo "$sums" > "$stamp"
