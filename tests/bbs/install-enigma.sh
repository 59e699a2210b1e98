#!/bin/sh
# Installs the test BBS (ENiGMA½) from its source archives into a folder of the build, once.
# Usage: install-enigma.sh ARCHIVES DEST
# The npm registry lacks the telnet library's version that ENiGMA asks for and its GitHub
# dependency, so both come from the archives, packed as npm tarballs; everything else comes from
# the registry. A second run finds DEST/.installed (written last) and does nothing.
set -e
archives=$(cd "$1" && pwd)
mkdir -p "$2"
dest=$(cd "$2" && pwd)
stamp="$dest/.installed"
sums=$(cd "$archives" && cat enigma-bbs-*.tar.gz telnet-socket-*.tar.gz node-buffers-*.tar.gz | sha256sum)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sums" ]; then
  exit 0
fi
echo "Installing ENiGMA½ into $dest (once)"
rm -rf "$dest/enigma-bbs" "$dest/telnet-socket" "$dest/node-buffers" "$stamp"
for a in "$archives"/enigma-bbs-*.tar.gz "$archives"/telnet-socket-*.tar.gz "$archives"/node-buffers-*.tar.gz; do
  tar -xzf "$a" -C "$dest"
done
log="$dest/install.log"
: > "$log"
quiet() { "$@" >>"$log" 2>&1 || { echo "Failed: $* (see $log)"; tail -20 "$log"; exit 1; }; }

# The two libraries as npm tarballs; the telnet library names its dependency by absolute path
# (a directory dependency would only be linked, and its own dependencies not found at run time).
(cd "$dest/node-buffers" && quiet npm pack)
buffers=$(ls "$dest"/node-buffers/buffers-*.tgz)
sed -i "s|\"github:NuSkooler/node-buffers\"|\"file:$buffers\"|" "$dest/telnet-socket/package.json"
(cd "$dest/telnet-socket" && quiet npm pack)
telnet=$(ls "$dest"/telnet-socket/telnet-socket-*.tgz)

# fatfs-volume-driver 0.0.5 is not on the registry (only the DOS-emulator door uses it); the lock
# file would ask for the missing versions again.
cd "$dest/enigma-bbs"
sed -i -e "s|\"telnet-socket\": \"^0.2.6\"|\"telnet-socket\": \"file:$telnet\"|" \
       -e 's|"fatfs-volume-driver": "^0.0.5"|"fatfs-volume-driver": "0.0.4"|' package.json
[ -f package-lock.json ] && mv package-lock.json package-lock.json.orig
export npm_config_nodedir=/usr npm_config_update_notifier=false
quiet npm install --no-audit --no-fund --ignore-scripts --omit=dev
# The rebuild may report failure although the modules built; loading them is the check.
npm_config_build_from_source=true npm rebuild node-pty better-sqlite3 sharp >>"$log" 2>&1 || :
quiet node -e 'require("node-pty"); require("better-sqlite3"); require("sharp")'
echo "$sums" > "$stamp"
