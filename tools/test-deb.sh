#!/bin/sh
# Checks the Debian package end to end on this machine (as root, as CI runs): builds it with
# `make deb`, installs it with dpkg, runs the installed door in a local session from a copy of the
# installed files on a pty (Enter at every pause, ESC at the end prompt), checks the exit code and
# the log, removes the package and checks that nothing of it is left behind.
set -eu
build=${BUILD:-build}
package=zanibuss
share=/usr/share/zanibuss

fail() { echo "test-deb: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || fail "must run as root (it installs and removes the package)"
command -v python3 >/dev/null || fail "python3 is needed for the pty session"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
  fail "$package is installed already; remove it first (dpkg -r $package)"
fi

make --no-print-directory deb BUILD="$build" JOBS="${JOBS:-4}" >/dev/null
deb=$(ls -t "$build"/${package}_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "make deb left no package in $build"
echo "test-deb: installing $deb"

work=$(mktemp -d /tmp/test-deb.XXXXXX)
removed=no
cleanup() {
  [ "$removed" = yes ] || dpkg -r "$package" >/dev/null 2>&1 || :
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

dpkg -i "$deb" >/dev/null

for f in /usr/bin/zanibuss /usr/bin/preludix /usr/bin/zanibus-jokes \
         "$share/ZANIBUS!.CFG" "$share/zanibus!.idx" "$share/zanibus!.dat" \
         "$share/ZANIBUS!.ANS" "$share/ZANIBUS!.AVT" "$share/ZANIBUS!.ASC" "$share/ZANIBUS!.RIP"; do
  [ -e "$f" ] || fail "the package did not install $f"
done
for page in zanibuss preludix zanibus-jokes; do
  ls /usr/share/man/man6/$page.6* >/dev/null 2>&1 || fail "the package did not install the manual page $page(6)"
done
/usr/bin/zanibus-jokes check "$share" >/dev/null || fail "the installed joke database does not check"
# The intro for the browser, where the build has it (make web): the three files, as built.
web=/usr/share/preludix/web
if [ -e "$build/web/preludix.wasm" ]; then
  for f in preludix.html preludix.js preludix.wasm; do
    cmp -s "$build/web/$f" "$web/$f" || fail "the package did not install $web/$f as built"
  done
fi

door=$work/door
mkdir -p "$door"
cp -R "$share"/. "$door"/

# The local session on a pty: the door's terminal is its local console.
python3 - /usr/bin/zanibuss "$door" <<'PY' || fail "the local session did not end as it should"
import os, pty, select, sys, time, struct, fcntl, termios
program, door = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.chdir(door)
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.environ["TERM"] = "xterm"
    for name in ("TASK", "RA", "QUICK", "PCB", "BBS"):
        os.environ.pop(name, None)
    os.execv(program, [program])
seen = b""
deadline = time.monotonic() + 30
last = time.monotonic()
escaped = False
while time.monotonic() < deadline:
    r, _, _ = select.select([fd], [], [], 0.1)
    if r:
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        seen += data
        last = time.monotonic()
        continue
    if not escaped and b"Ende = [ESC]" in seen:
        os.write(fd, b"\x1b")
        escaped = True
    elif time.monotonic() - last > 0.8:
        os.write(fd, b"\r")  # the name prompt, a page pause
        last = time.monotonic()
_, status = os.waitpid(pid, 0)
code = os.waitstatus_to_exitcode(status)
if not escaped:
    print("test-deb: the end prompt never came", file=sys.stderr)
if code != 27:
    print("test-deb: exit code %d, not 27" % code, file=sys.stderr)
sys.exit(0 if escaped and code == 27 else 1)
PY

log=$door/ZANIBUS1.LOG
[ -f "$log" ] || fail "no log ZANIBUS1.LOG in the door directory"
grep -q "enters local" "$log" || fail "the log has no entry line: $(cat "$log")"
grep -q "Joke shown" "$log" || fail "the log shows no joke: $(cat "$log")"
echo "test-deb: the installed door ran a local session and ended with exit code 27"

dpkg -r "$package" >/dev/null
removed=yes
left=""
for f in /usr/bin/zanibuss /usr/bin/preludix /usr/bin/zanibus-jokes "$share" /usr/share/preludix; do
  [ -e "$f" ] && left="$left $f"
done
for page in /usr/share/man/man6/zanibuss.6* /usr/share/man/man6/preludix.6* /usr/share/man/man6/zanibus-jokes.6*; do
  [ -e "$page" ] && left="$left $page"
done
[ -z "$left" ] || fail "left behind after dpkg -r:$left"
echo "test-deb: removed cleanly"
