#!/usr/bin/env python3
"""Draws the pictures of the README from the real programs, so that they show what the programs
show today.

- doc/door-page.png: the door's first page with a joke, as a caller's CP437 terminal shows it.
  The built door runs on a pty as for a caller with ANSI (a DOOR.SYS, SerialDevice stdio), with
  the bundled screens and one joke of the bundled collection; what it sends until the end prompt
  goes through a small model of a BBS terminal (80 x 25 cells, ANSI, CP437), and ansilove draws
  the cells in the IBM PC's 8 x 16 font.
- doc/intro-1.png to intro-3.png: frames of the intro, from its own PNG capture under SDL's
  offscreen driver.

Usage: tools/draw_readme_pictures.py [build directory] [output directory]   (default: build, doc)
Needs the built programs (make build), ansilove (tools/install-deps.sh) and Python 3.
"""

import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, ".."))
JOKE_TITLE = "Der Handwerker"             # the joke on the door's page
INTRO_FRAMES = [90, 210, 330]             # retraces of the intro to show

COLUMNS, ROWS = 80, 25


# ---- the terminal: 80 x 25 cells as a BBS terminal keeps them ---------------------------------

class Terminal:
    """ANSI as BBS terminals read it: cursor moves, erase, SGR colours (bold as bright, blink as
    bit 7), ESC[2J clearing and homing, save and restore, the wrap after column 80."""

    ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]

    def __init__(self):
        self.cells = [[(0x20, 0x07)] * COLUMNS for _ in range(ROWS)]
        self.row = self.col = 0
        self.fg, self.bg, self.bold, self.blink = 7, 0, False, False
        self.saved = (0, 0)

    def attr(self):
        return self.fg | (8 if self.bold else 0) | self.bg << 4 | (0x80 if self.blink else 0)

    def erase(self, row, first, last):
        for c in range(first, last + 1):
            self.cells[row][c] = (0x20, self.bg << 4 | 0x07)

    def line_feed(self):
        if self.row + 1 < ROWS:
            self.row += 1
        else:
            self.cells.pop(0)
            self.cells.append([(0x20, 0x07)] * COLUMNS)

    def put(self, ch):
        self.cells[self.row][self.col] = (ch, self.attr())
        self.col += 1
        if self.col == COLUMNS:
            self.col = 0
            self.line_feed()

    def csi(self, params, final):
        values = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []

        def arg(i, default):
            return values[i] if i < len(values) and values[i] > 0 else default

        if final in "Hf":
            self.row = min(ROWS, arg(0, 1)) - 1
            self.col = min(COLUMNS, arg(1, 1)) - 1
        elif final == "A":
            self.row = max(0, self.row - arg(0, 1))
        elif final == "B":
            self.row = min(ROWS - 1, self.row + arg(0, 1))
        elif final == "C":
            self.col = min(COLUMNS - 1, self.col + arg(0, 1))
        elif final == "D":
            self.col = max(0, self.col - arg(0, 1))
        elif final == "J":
            n = values[0] if values else 0
            if n == 2:
                for r in range(ROWS):
                    self.erase(r, 0, COLUMNS - 1)
                self.row = self.col = 0
            elif n == 0:
                self.erase(self.row, self.col, COLUMNS - 1)
                for r in range(self.row + 1, ROWS):
                    self.erase(r, 0, COLUMNS - 1)
            elif n == 1:
                for r in range(self.row):
                    self.erase(r, 0, COLUMNS - 1)
                self.erase(self.row, 0, self.col)
        elif final == "K":
            n = values[0] if values else 0
            first, last = {0: (self.col, COLUMNS - 1), 1: (0, self.col), 2: (0, COLUMNS - 1)}.get(n, (1, 0))
            self.erase(self.row, first, last)
        elif final == "m":
            for v in values or [0]:
                if v == 0:
                    self.fg, self.bg, self.bold, self.blink = 7, 0, False, False
                elif v == 1:
                    self.bold = True
                elif v == 5:
                    self.blink = True
                elif v == 22:
                    self.bold = False
                elif v == 25:
                    self.blink = False
                elif 30 <= v <= 37:
                    self.fg = self.ANSI_TO_PC[v - 30]
                elif v == 39:
                    self.fg = 7
                elif 40 <= v <= 47:
                    self.bg = self.ANSI_TO_PC[v - 40]
                elif v == 49:
                    self.bg = 0
        elif final == "s":
            self.saved = (self.row, self.col)
        elif final == "u":
            self.row, self.col = self.saved

    def feed(self, data):
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B and i + 1 < len(data) and data[i + 1] == ord("["):
                j = i + 2
                while j < len(data) and 0x30 <= data[j] <= 0x3F:
                    j += 1
                while j < len(data) and 0x20 <= data[j] <= 0x2F:
                    j += 1
                if j >= len(data):
                    break
                params = data[i + 2:j].decode("latin-1")
                if not params[:1] in "<=>?" or not params:
                    self.csi(params, chr(data[j]))
                i = j + 1
                continue
            if b == 0x1B:
                i += 2
                continue
            if b == 0x0D:
                self.col = 0
            elif b == 0x0A:
                self.line_feed()
            elif b == 0x08:
                self.col = max(0, self.col - 1)
            elif b == 0x09:
                self.col = min(COLUMNS - 1, (self.col // 8 + 1) * 8)
            elif b == 0x0C:
                self.csi("2", "J")
            elif b in (0x00, 0x07):
                pass
            else:
                self.put(b)
            i += 1

    def bin_image(self):
        """The cells as a PC's text memory holds them: character, attribute, row after row."""
        return bytes(v for row in self.cells for ch, a in row for v in (ch, a))


# ---- the door on a pty ---------------------------------------------------------------------

def door_sys(user, graphics):
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", user, "Berlin, Germany",
             "030 555-0100", "030 555-0100", "SECRET", "100", "12", "12/24/26", "2700", "45",
             graphics, "25", "N", "1,2,3", "1", "12/31/99", "7", "Z"]
    lines += ["0"] * (52 - len(lines))
    lines[34], lines[35], lines[36] = "Sysop", user, "00:00"
    return "".join(l + "\r\n" for l in lines)


def joke_source(title):
    """The joke of the bundled collection with the given title, as a source of one joke."""
    with open(os.path.join(SOURCE, "data", "jokes", "witze.txt"), encoding="utf-8") as f:
        jokes = f.read().split("\n%\n")
    for joke in jokes:
        if joke.strip("\n").split("\n")[0] == title:
            return joke.strip("\n") + "\n"
    sys.exit("draw_readme_pictures: no joke titled %r in data/jokes/witze.txt" % title)


def run_door_page(build, work):
    """Runs the door for a caller until its end prompt; returns what the caller received."""
    for name in os.listdir(os.path.join(SOURCE, "data", "screens")):
        if name.upper().startswith("ZANIBUS!."):
            shutil.copy(os.path.join(SOURCE, "data", "screens", name), work)
    with open(os.path.join(work, "ZANIBUS!.CFG"), "w") as f:
        f.write("SerialDevice stdio\r\n")
    with open(os.path.join(work, "DOOR.SYS"), "w", newline="") as f:
        f.write(door_sys("Gast Anrufer", "GR"))
    source = os.path.join(work, "joke.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(joke_source(JOKE_TITLE))
    subprocess.run([os.path.join(build, "bin", "zanibus-jokes"), "build", source, work],
                   check=True, stdout=subprocess.DEVNULL)

    door = os.path.join(build, "bin", "zanibuss")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execv(door, [door, os.path.join(work, "DOOR.SYS")])
    import fcntl
    import termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    received = b""

    def pump(seconds):
        nonlocal received
        deadline = time.time() + seconds
        while time.time() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return False
                if not data:
                    return False
                received += data
        return True

    deadline = time.time() + 30
    while b"Noch einen" not in received and time.time() < deadline:
        if not pump(0.1):
            break
    pump(0.5)                                 # the rest of the page
    page = received
    if b"Noch einen" not in page:
        sys.exit("draw_readme_pictures: the door did not show its end prompt:\n%r" % page[-500:])
    os.write(fd, b"\x1b")                     # ESC at the end prompt ends the door
    pump(5)
    _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code != 27:
        sys.exit("draw_readme_pictures: the door ended with exit code %d, not 27" % code)
    return page


def draw_door_page(build, out, work):
    term = Terminal()
    term.feed(run_door_page(build, work))
    cells = os.path.join(work, "door-page.bin")
    with open(cells, "wb") as f:
        f.write(term.bin_image())
    target = os.path.join(out, "door-page.png")
    subprocess.run(["ansilove", "-q", "-t", "bin", "-c", str(COLUMNS), "-o", target, cells], check=True)
    return [target]


# ---- the intro ------------------------------------------------------------------------------

def draw_intro_frames(build, out, work):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", PRELUDIX_PNG_DIR=work,
               PRELUDIX_PNG_FRAMES=",".join(str(n) for n in INTRO_FRAMES),
               PRELUDIX_KEYS="%d:13" % (INTRO_FRAMES[-1] + 1))
    subprocess.run([os.path.join(build, "bin", "preludix")], env=env, check=False,
                   stdout=subprocess.DEVNULL, timeout=120)
    targets = []
    for i, n in enumerate(INTRO_FRAMES, 1):
        frame = os.path.join(work, "frame-%d.png" % n)
        if not os.path.exists(frame):
            sys.exit("draw_readme_pictures: the intro saved no picture of frame %d" % n)
        target = os.path.join(out, "intro-%d.png" % i)
        shutil.copy(frame, target)
        targets.append(target)
    return targets


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(SOURCE, "doc"))
    for program in ("zanibuss", "zanibus-jokes", "preludix"):
        if not os.access(os.path.join(build, "bin", program), os.X_OK):
            sys.exit("draw_readme_pictures: %s/bin/%s is missing: run make build" % (build, program))
    if not shutil.which("ansilove"):
        sys.exit("draw_readme_pictures: ansilove is missing: run tools/install-deps.sh")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as door_dir, tempfile.TemporaryDirectory() as intro_dir:
        made = draw_door_page(build, out, door_dir) + draw_intro_frames(build, out, intro_dir)
    for path in made:
        print(path)


if __name__ == "__main__":
    main()
