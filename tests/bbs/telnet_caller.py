"""A scripted telnet caller: connects to the board, negotiates as a BBS terminal does (terminal
type "ansi", 80 x 25, binary, the board echoing), keeps its screen in a Terminal and types keys.

Every wait has a deadline and fails with the screen as the caller saw it, so that a failing run
says what went wrong.
"""

import select
import socket
import time

from terminal import Terminal

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31
TTYPE_IS, TTYPE_SEND = 0, 1

# What the caller agrees to: its own side (WILL) and the board's side (DO).
OWN_OPTIONS = {BINARY, SGA, TTYPE, NAWS}
BOARD_OPTIONS = {BINARY, ECHO, SGA}

ENTER = {"cr": b"\r", "crlf": b"\r\n", "crnul": b"\r\x00"}
KEYS = {"esc": b"\x1b", "down": b"\x1b[B", "up": b"\x1b[A", "right": b"\x1b[C", "left": b"\x1b[D"}


class CallerError(AssertionError):
    pass


class Caller:
    def __init__(self, name, port, term_type="ansi", rows=25, cols=80, utf8=False, receive_buffer=None):
        self.name = name
        self.term_type = term_type.encode()
        self.screen = Terminal(rows, cols, utf8)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:  # a small one makes a caller who stops reading hold the board up soon
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.settimeout(10)
        self.sock.connect(("127.0.0.1", port))
        self.sock.setblocking(False)
        self.own = set()
        self.board = set()
        self.refused = set()
        self.telnet_state = "data"
        self.sb = bytearray()
        self.received = bytearray()  # everything after telnet processing, for failure reports
        self.raw = bytearray()       # every byte off the line, telnet commands included
        self.closed = False

    # ---- the line ---------------------------------------------------------------------------

    def pump(self, timeout=0.05):
        """Reads what has arrived within timeout; returns False once the board has hung up."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return True
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return True
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return False
        self.raw += data
        self._telnet(data)
        return True

    def _telnet(self, data):
        text = bytearray()
        for b in data:
            st = self.telnet_state
            if st == "data":
                if b == IAC:
                    self.telnet_state = "iac"
                else:
                    text.append(b)
            elif st == "iac":
                if b == IAC:
                    text.append(IAC)
                    self.telnet_state = "data"
                elif b in (DO, DONT, WILL, WONT):
                    self.telnet_state = b
                elif b == SB:
                    self.sb.clear()
                    self.telnet_state = "sb"
                else:
                    self.telnet_state = "data"
            elif st in (DO, DONT, WILL, WONT):
                self._option(st, b)
                self.telnet_state = "data"
            elif st == "sb":
                if b == IAC:
                    self.telnet_state = "sb_iac"
                else:
                    self.sb.append(b)
            elif st == "sb_iac":
                if b == SE:
                    self._subnegotiation(bytes(self.sb))
                    self.telnet_state = "data"
                else:
                    self.sb.append(b)
                    self.telnet_state = "sb"
        if text:
            self.received += text
            replies = self.screen.feed(bytes(text))
            if replies:
                self.send(replies)

    def _command(self, *b):
        self._write(bytes(b))

    def _option(self, verb, opt):
        if verb == DO:
            if opt in OWN_OPTIONS:
                if opt not in self.own:
                    self.own.add(opt)
                    self._command(IAC, WILL, opt)
                    if opt == NAWS:
                        self._naws()
            elif ("own", opt) not in self.refused:
                self.refused.add(("own", opt))
                self._command(IAC, WONT, opt)
        elif verb == DONT:
            if opt in self.own:
                self.own.discard(opt)
                self._command(IAC, WONT, opt)
        elif verb == WILL:
            if opt in BOARD_OPTIONS:
                if opt not in self.board:
                    self.board.add(opt)
                    self._command(IAC, DO, opt)
            elif ("board", opt) not in self.refused:
                self.refused.add(("board", opt))
                self._command(IAC, DONT, opt)
        elif verb == WONT:
            if opt in self.board:
                self.board.discard(opt)
                self._command(IAC, DONT, opt)

    def _naws(self):
        w, h = self.screen.cols, self.screen.rows
        self._write(bytes([IAC, SB, NAWS, w >> 8, w & 255, h >> 8, h & 255, IAC, SE]))

    def _subnegotiation(self, sb):
        if sb[:2] == bytes([TTYPE, TTYPE_SEND]):
            self._write(bytes([IAC, SB, TTYPE, TTYPE_IS]) + self.term_type + bytes([IAC, SE]))

    def _write(self, data):
        end = time.monotonic() + 10
        view = memoryview(data)
        while view:
            try:
                n = self.sock.send(view)
                view = view[n:]
            except BlockingIOError:
                if time.monotonic() > end:
                    raise CallerError(f"{self.name}: the board does not read")
                time.sleep(0.01)

    # ---- typing -----------------------------------------------------------------------------

    def send(self, data):
        """Sends data bytes as typed; a 255 is doubled as telnet asks."""
        self._write(bytes(data).replace(b"\xff", b"\xff\xff"))

    def type(self, text, pause=0.0):
        for ch in text:
            self.send(ch.encode("utf-8" if self.screen.utf8 else "cp437"))
            if pause:
                self.settle(pause)

    def enter(self, style="cr"):
        self.send(ENTER[style])

    def key(self, name):
        self.send(KEYS[name])

    def hang_up(self):
        """Drops the connection at once, as a caller whose line goes dead."""
        self.closed = True
        try:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        except OSError:
            pass
        self.sock.close()

    def close(self):
        if not self.closed:
            self.closed = True
            self.sock.close()

    # ---- waiting ----------------------------------------------------------------------------

    def settle(self, seconds):
        """Keeps reading for the given time."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if not self.pump(min(0.05, max(0.0, end - time.monotonic()))):
                time.sleep(max(0.0, min(0.05, end - time.monotonic())))

    def quiet(self, seconds=0.3, limit=10.0):
        """Reads until nothing has arrived for the given time."""
        end = time.monotonic() + limit
        last = len(self.received)
        still = time.monotonic()
        while time.monotonic() < end:
            self.pump(0.05)
            if len(self.received) != last:
                last, still = len(self.received), time.monotonic()
            elif time.monotonic() - still >= seconds:
                return
        raise CallerError(f"{self.name}: the board never stops sending\n{self.dump()}")

    def wait_for(self, what, timeout=10.0, why=""):
        """Waits until what (a text on the screen, or a function of the screen) holds."""
        test = (lambda s: s.find(what) is not None) if isinstance(what, str) else what
        end = time.monotonic() + timeout
        while True:
            if test(self.screen):
                return
            if time.monotonic() > end:
                label = why or (repr(what) if isinstance(what, str) else "the expected screen")
                raise CallerError(f"{self.name}: waited {timeout:.0f} s for {label}\n{self.dump()}")
            if not self.pump(0.05):
                if test(self.screen):
                    return
                raise CallerError(f"{self.name}: the board hung up while waiting for "
                                  f"{why or what!r}\n{self.dump()}")

    def wait_hang_up(self, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.pump(0.1):
                return
        raise CallerError(f"{self.name}: the board did not hang up\n{self.dump()}")

    def dump(self):
        rows = [f"{r:2d}|{self.screen.line(r).rstrip()}" for r in range(1, self.screen.rows + 1)]
        row, col = self.screen.cursor()
        return "  screen (cursor %d,%d):\n  " % (row, col) + "\n  ".join(rows)
