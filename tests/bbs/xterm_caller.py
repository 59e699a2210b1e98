"""A desktop caller: a stock xterm under Xvfb (LANG=C.UTF-8) on a pty whose other end this process
holds. The caller's telnet line to the board is the scripted caller's; what the board sends goes
to the xterm as it comes, and what the xterm answers (its replies to the door's queries) goes back
to the board. A model of the screen (terminal.py) is fed the same bytes, so that the xterm's
window, captured with xwd, can be compared cell by cell with the page the door drew.
"""

import codecs
import os
import select
import struct
import subprocess
import time
import tty
import zlib

from callers import Callers
from telnet_caller import Caller, CallerError
from terminal import Cell, Terminal

# A stock xterm's 16 colours, in the ANSI order, and the PC colour numbers in that order.
XTERM_COLOURS = [
    (0x00, 0x00, 0x00), (0xCD, 0x00, 0x00), (0x00, 0xCD, 0x00), (0xCD, 0xCD, 0x00),
    (0x00, 0x00, 0xEE), (0xCD, 0x00, 0xCD), (0x00, 0xCD, 0xCD), (0xE5, 0xE5, 0xE5),
    (0x7F, 0x7F, 0x7F), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x5C, 0x5C, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
COLOUR_NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "grey", "dark grey",
                "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white"]
BORDER = 4  # the xterm's inner border in pixels
# Keys as the X keyboard names them.
X_KEYS = {b"\r": "Return", b"\x1b": "Escape", b"\x1b[A": "Up", b"\x1b[B": "Down",
          b"\x1b[C": "Right", b"\x1b[D": "Left"}
# The terminal's own colours, which a stock xterm draws black on white: a page that leaves them
# does not look like one that says black.
DEFAULT_FG, DEFAULT_BG = 16, 17
XTERM_DEFAULTS = {DEFAULT_FG: (0x00, 0x00, 0x00), DEFAULT_FG | 8: (0x00, 0x00, 0x00),
                  DEFAULT_BG: (0xFF, 0xFF, 0xFF)}


def pc_rgb(pc):
    if pc in XTERM_DEFAULTS:
        return XTERM_DEFAULTS[pc]
    return XTERM_COLOURS[PC_TO_ANSI[pc % 8] + (8 if pc >= 8 else 0)]


class XtermModel(Terminal):
    """The screen model with the terminal's default colours kept apart from black and grey."""

    def __init__(self, rows=25, cols=80):
        super().__init__(rows, cols)
        self.cells = [[Cell(" ", DEFAULT_FG, DEFAULT_BG) for _ in range(cols)] for _ in range(rows)]
        self.fg, self.bg = DEFAULT_FG, DEFAULT_BG

    def _sgr(self, nums):
        for n in nums:
            if n == 0:
                self.fg, self.bg, self.bold = DEFAULT_FG, DEFAULT_BG, False
            elif n == 39:
                self.fg = DEFAULT_FG
            elif n == 49:
                self.bg = DEFAULT_BG
            else:
                super()._sgr([n])


def colour_name(rgb):
    for pc in range(16):
        if pc_rgb(pc) == rgb:
            return COLOUR_NAMES[pc]
    return "#%02x%02x%02x" % rgb


class XServer:
    """Xvfb on the first free display."""

    def __init__(self, log_path):
        self._log = open(log_path, "ab")
        r, w = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log, pass_fds=(w,),
            start_new_session=True)
        os.close(w)
        number = b""
        end = time.monotonic() + 15
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([r], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(r, 64) if ready else b""
            if not chunk:
                os.close(r)
                self.close()
                raise CallerError(f"Xvfb did not start (see {log_path})")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        self._log.close()


class XtermScreen:
    """What the board sends goes to the xterm; the model is fed the same, its answers dropped
    (the xterm answers). The board speaks UTF-8 to an "xterm"; the model reads CP437."""

    def __init__(self, pty_fd):
        self.pty = pty_fd
        self.model = XtermModel(25, 80)
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")

    def feed(self, data):
        view = memoryview(data)
        while view:
            n = os.write(self.pty, view)
            view = view[n:]
        self.model.feed(self.decoder.decode(data).encode("cp437", "replace"))
        return b""

    def __getattr__(self, name):
        return getattr(self.model, name)


class XtermCaller(Caller):
    """The scripted telnet caller with a real xterm as its screen."""

    def __init__(self, name, port, display, log_path, font="DejaVu Sans Mono", size=12):
        master, slave = os.openpty()
        tty.setraw(slave)
        self.pty = slave
        pts = os.ttyname(slave)
        env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("XTERM_LOCALE", None)
        self._log = open(log_path, "ab")
        self.xterm = subprocess.Popen(
            ["xterm", f"-S{pts}/{master}", "-geometry", "80x25+0+0", "-b", str(BORDER), "-bw", "0",
             "-fa", f"{font}:antialias=false:hinting=true", "-fs", str(size), "+sb", "-T", "web caller"],
            env=env, pass_fds=(master,), stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log,
            start_new_session=True)
        os.close(master)
        # In this mode the xterm first writes its window's id, in hex, and a line end.
        first = b""
        end = time.monotonic() + 15
        while b"\n" not in first:
            ready, _, _ = select.select([slave], [], [], max(0.0, end - time.monotonic()))
            if not ready or self.xterm.poll() is not None:
                self.close_xterm()
                raise CallerError(f"{name}: the xterm did not start (see {log_path})")
            first += os.read(slave, 256)
        line, rest = first.split(b"\n", 1)
        self.window = int(line.strip(), 16)
        self.display = display
        super().__init__(name, port, term_type="xterm")
        self.screen = XtermScreen(slave)
        if rest:
            self._answer(rest)

    def pump(self, timeout=0.05):
        """Carries the xterm's answers to the board and the board's bytes to the xterm."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.sock, self.pty], [], [], timeout)
        if self.pty in ready:
            try:
                answer = os.read(self.pty, 4096)
            except OSError:
                answer = b""
            if answer:
                self._answer(answer)
        if self.sock in ready:
            return super().pump(0)
        return True

    def _answer(self, data):
        self._write(bytes(data).replace(b"\xff", b"\xff\xff"))

    # ---- typing at the xterm's keyboard -----------------------------------------------------

    def use_keyboard(self):
        """From now on keys are typed at the xterm's keyboard (through the X server), not
        written to the line: the xterm sends what it makes of them. The keyboard is a German one,
        so that "ä" is a key of its own (a key xdotool has to map first can get lost)."""
        out = subprocess.run(["setxkbmap", "-display", self.display, "de"], capture_output=True, timeout=20)
        if out.returncode != 0:
            raise CallerError(f"{self.name}: setxkbmap de failed: {out.stderr.decode(errors='replace')}")
        self._xdotool("windowfocus", "--sync", str(self.window))
        self.keyboard = True

    def send(self, data):
        if not getattr(self, "keyboard", False):
            return super().send(data)
        data = bytes(data)
        if data in X_KEYS:
            self._xdotool("key", X_KEYS[data])
        else:
            self._xdotool("type", "--delay", "10", data.decode("cp437"))

    def _xdotool(self, *args):
        out = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                             capture_output=True, timeout=20)
        if out.returncode != 0:
            raise CallerError(f"{self.name}: xdotool {' '.join(args)} failed: "
                              f"{out.stderr.decode(errors='replace')}")

    def close_xterm(self):
        if self.xterm.poll() is None:
            self.xterm.terminate()
            try:
                self.xterm.wait(5)
            except subprocess.TimeoutExpired:
                self.xterm.kill()
                self.xterm.wait(5)
        try:
            os.close(self.pty)
        except OSError:
            pass
        self._log.close()

    # ---- the window -------------------------------------------------------------------------

    def capture(self):
        """The xterm's window as (width, height, rows of (r, g, b))."""
        env = dict(os.environ, DISPLAY=self.display)
        out = subprocess.run(["xwd", "-silent", "-id", str(self.window)], env=env, capture_output=True,
                             timeout=20)
        if out.returncode != 0:
            raise CallerError(f"{self.name}: xwd failed: {out.stderr.decode(errors='replace')}")
        return read_xwd(out.stdout)

    def settled_window(self, png_path, timeout=5.0):
        """Captures the window until it shows the page (the xterm draws when it gets to it);
        keeps the last capture as a PNG; returns the cells that still differ."""
        end = time.monotonic() + timeout
        while True:
            self.quiet(0.3)
            image = self.capture()
            faults = self.compare(image, skip={self.screen.model.cursor()})
            if not faults or time.monotonic() > end:
                write_png(png_path, image)
                return faults
            self.settle(0.3)

    def compare(self, image, skip=()):
        """The cells whose colours in the window differ from the model's page, as texts."""
        width, height, pixels = image
        cw, ch = (width - 2 * BORDER) / 80, (height - 2 * BORDER) / 25
        if cw != int(cw) or ch != int(ch):
            return [f"the window is {width} x {height} pixels, not 80 x 25 whole cells"]
        cw, ch = int(cw), int(ch)
        s = self.screen.model
        faults = []
        for row in range(1, 26):
            for col in range(1, 81):
                if (row, col) in skip:
                    continue
                cell = s.cell(row, col)
                fg, bg = pc_rgb(cell.fg), pc_rgb(cell.bg)
                counts = {}
                for y in range(BORDER + (row - 1) * ch, BORDER + row * ch):
                    line = pixels[y]
                    for x in range(BORDER + (col - 1) * cw, BORDER + col * cw):
                        counts[line[x]] = counts.get(line[x], 0) + 1
                found = set(counts)
                if cell.char == " " or fg == bg:
                    wanted, needed = {bg}, {bg}
                elif cell.char == "█":
                    wanted, needed = {fg}, {fg}
                else:
                    wanted, needed = {fg, bg}, {fg}
                if not found <= wanted or not needed <= found:
                    faults.append(f"row {row} column {col} {cell.char!r}: expected "
                                  f"{' and '.join(colour_name(c) for c in sorted(wanted))}, the window shows "
                                  f"{' and '.join(colour_name(c) for c in sorted(found, key=lambda c: -counts[c])[:3])}")
        return faults


class XtermCallers(Callers):
    """The board's callers, each in its own xterm on the X server."""

    def __init__(self, board, display, log_path):
        super().__init__(board)
        self.display = display
        self.log_path = log_path

    def call(self, name, utf8=True):
        # The terminal is UTF-8 whatever the scenario asks.
        c = XtermCaller(name, self.board.port, self.display, self.log_path)
        c.wait_for("log off", 30, "the login matrix")
        c.quiet(0.3)
        return c


def read_xwd(data):
    """A ZPixmap XWD file of a 24- or 32-bit TrueColor window as (width, height, rows of (r, g, b))."""
    fields = struct.unpack(">25I", data[:100])
    header_size, _, pixmap_format, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolours = fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise CallerError(f"xwd wrote format {pixmap_format} with {bits_per_pixel} bits per pixel")
    start = header_size + 12 * ncolours
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        row = []
        for x in range(0, width * step, step):
            v = int.from_bytes(line[x:x + step], order)
            row.append(tuple(((v & m) >> s) & 0xFF for m, s in zip(masks, shifts)))
        rows.append(row)
    return width, height, rows


def write_png(path, image):
    width, height, pixels = image
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path + ".part", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    os.replace(path + ".part", path)
