"""A web caller: Debian's headless Chromium with the page of web/ (a browser terminal attached to
the board's WebSocket server), driven through the browser's DevTools protocol on a pipe. The
caller types with the browser's own key events into the terminal and reads the screen from the
terminal's buffer, so that what it checks is what the browser terminal shows.

WebCaller does what the scripted telnet caller does (the same waits, the same screen questions),
so the scenarios' helpers work with it unchanged.
"""

import base64
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

from callers import Callers
from telnet_caller import Caller, CallerError
from terminal import Cell

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_FILES = ("caller.html", "caller.js", "telnet.js")

# xterm.js palette numbers (the ANSI order) as PC colour numbers.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]

# Keys as the browser sends them: (key, code, virtual key code, text).
BROWSER_KEYS = {
    b"\r": ("Enter", "Enter", 13, "\r"),
    b"\x1b": ("Escape", "Escape", 27, ""),
    b"\x1b[A": ("ArrowUp", "ArrowUp", 38, ""),
    b"\x1b[B": ("ArrowDown", "ArrowDown", 40, ""),
    b"\x1b[C": ("ArrowRight", "ArrowRight", 39, ""),
    b"\x1b[D": ("ArrowLeft", "ArrowLeft", 37, ""),
}


class BrowserError(CallerError):
    pass


class Browser:
    """Headless Chromium with one page, spoken to over --remote-debugging-pipe."""

    def __init__(self, log_path, width=840, height=540):
        self.profile = tempfile.mkdtemp(prefix="web-caller-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        os.set_inheritable(to_browser_r, True)
        os.set_inheritable(from_browser_w, True)
        self._log = open(log_path, "ab")

        def descriptors():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        args = ["chromium", "--headless=new", "--remote-debugging-pipe", f"--user-data-dir={self.profile}",
                "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
                "--disable-background-networking", "--disable-sync", "--mute-audio", "--disable-crash-reporter",
                "--disable-breakpad",
                f"--window-size={width},{height}", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log,
                                        preexec_fn=descriptors, close_fds=False, start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self._events = []
        self.session = None
        try:
            self._attach(width, height)
        except (BrowserError, OSError) as e:
            self.close()
            raise BrowserError(f"the browser did not start: {e} (see {log_path})") from e

    def _attach(self, width, height):
        target = None
        end = time.monotonic() + 20
        while target is None:
            targets = self.call("Target.getTargets")["targetInfos"]
            target = next((t for t in targets if t["type"] == "page"), None)
            if target is None:
                if time.monotonic() > end:
                    raise BrowserError("the browser opened no page")
                time.sleep(0.1)
        self.session = self.call("Target.attachToTarget", targetId=target["targetId"], flatten=True)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        # The window's own size leaves the page less room than it says; the page gets it all.
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                  mobile=False)

    def _send(self, message):
        data = json.dumps(message).encode() + b"\0"
        while data:
            n = os.write(self._to_browser, data)
            data = data[n:]

    def _receive(self, timeout):
        while b"\0" not in self._buffer:
            ready, _, _ = select.select([self._from_browser], [], [], timeout)
            if not ready:
                return None
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise BrowserError("the browser closed its DevTools pipe (see its log)")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, timeout=20, **params):
        """One DevTools command, to the page once attached; returns its result."""
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        self._send(message)
        end = time.monotonic() + timeout
        while True:
            reply = self._receive(max(0.0, end - time.monotonic()))
            if reply is None:
                raise BrowserError(f"the browser did not answer {method} within {timeout} s")
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise BrowserError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            if "method" in reply:
                self._events.append(reply)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise BrowserError(f"the page failed on {expression!r}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def console_errors(self):
        return [e for e in self._events if e.get("method") in ("Runtime.exceptionThrown",)]

    def key(self, key, code, key_code, text):
        """A key pressed and released, as the browser's own keyboard sends it."""
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code}
        if text:
            down.update(text=text, unmodifiedText=text)
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=key_code, nativeVirtualKeyCode=key_code)

    def screenshot(self, path, clip=None):
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(clip, scale=1)
        data = self.call("Page.captureScreenshot", **params)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        if self.process.poll() is None:
            try:
                self.call("Browser.close", timeout=5)
                self.process.wait(5)
            except (BrowserError, OSError, subprocess.TimeoutExpired):
                pass
        # The browser's own group: whatever of it is still there.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        self.process.wait(5)
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def pc_colour(number, default, bold=False):
    """An xterm.js colour (palette number, -1 the theme's default) as a PC colour number; bold
    shows the bright colour, as the terminal draws it."""
    if number < 0:
        return default
    if number < 16:
        pc = ANSI_TO_PC[number % 8] + (8 if number >= 8 else 0)
        return pc | 8 if bold else pc
    return -1


class WebScreen:
    """The browser terminal's screen as the page reported it last (rows and columns from 1)."""

    def __init__(self, rows=25, cols=80):
        self.rows = rows
        self.cols = cols
        self.cells = [[Cell(" ", 7, 0) for _ in range(cols)] for _ in range(rows)]
        self.position = (1, 1)

    def update(self, rows, cursor):
        self.cells = [[Cell(ch, pc_colour(fg, 7, bold), pc_colour(bg, 0)) for ch, fg, bg, bold in row]
                      for row in rows]
        self.position = tuple(cursor)

    def line(self, row):
        return "".join(c.char for c in self.cells[row - 1])

    def text(self):
        return "\n".join(self.line(r) for r in range(1, self.rows + 1))

    def cell(self, row, col):
        return self.cells[row - 1][col - 1]

    def cursor(self):
        return self.position

    def find(self, needle):
        for r in range(1, self.rows + 1):
            c = self.line(r).find(needle)
            if c >= 0:
                return r, c + 1
        return None


class WebCaller(Caller):
    """A caller at the browser terminal; the line-level parts of the telnet caller replaced."""

    def __init__(self, name, browser, web_dir, ws_port, term_type="xterm"):
        self.name = name
        self.browser = browser
        self.screen = WebScreen()
        self.received = bytearray()  # the data bytes the browser terminal has parsed
        self.closed = False
        browser.call("Page.navigate", url=f"file://{web_dir}/caller.html?port={ws_port}&term={term_type}")
        end = time.monotonic() + 30
        while not browser.evaluate("location.protocol === 'file:' && window.caller !== undefined && "
                                   "window.caller.opened"):
            if time.monotonic() > end:
                raise CallerError(f"{name}: the page did not reach the board's WebSocket at port {ws_port}: "
                                  + str(browser.evaluate("location.href + ' opened: ' + (window.caller && window.caller.opened)")))
            time.sleep(0.05)

    def pump(self, timeout=0.05):
        if self.closed:
            return False
        end = time.monotonic() + timeout
        while True:
            state = self.browser.evaluate(f"window.readScreen({len(self.received)})")
            if "bytes" in state:
                self.received += state["bytes"].encode("latin-1")
                self.screen.update(state["rows"], state["cursor"])
                return True
            if state["closed"]:
                self.closed = True
                return False
            if time.monotonic() >= end:
                return True
            time.sleep(min(0.02, max(0.0, end - time.monotonic())))

    def send(self, data):
        data = bytes(data)
        if data in BROWSER_KEYS:
            self.browser.key(*BROWSER_KEYS[data])
        else:
            for ch in data.decode("cp437"):
                self.type_key(ch)

    def type_key(self, ch):
        """One character key, as the keyboard types it (an "ä" is one key press)."""
        self.browser.key(ch, "", ord(ch.upper()) if ch.isascii() and ch.isalnum() else 0, ch)

    def type(self, text, pause=0.0):
        for ch in text:
            self.type_key(ch)
            if pause:
                self.settle(pause)

    def hang_up(self):
        """Leaves the page, which closes its WebSocket."""
        self.browser.call("Page.navigate", url="about:blank")
        self.closed = True

    def close(self):
        if not self.closed:
            self.hang_up()

    def screenshot(self, path):
        box = self.browser.evaluate("window.terminalBox()")
        self.browser.screenshot(path, box)


class WebCallers(Callers):
    """The board's callers, coming through the browser page and the WebSocket server."""

    def __init__(self, board, browser, web_dir):
        super().__init__(board)
        self.browser = browser
        self.web_dir = web_dir

    def log_off(self, c):
        """ENiGMA½ ends a WebSocket caller's session at log-off but leaves the WebSocket open (the
        browser answers its pings): the page is left once ENiGMA½ has logged the end. (Its last
        words, random bytes and "NO CARRIER", may hold an escape sequence that eats the words.)"""
        ended = len(self.board.entries("Client disconnected"))
        c.type("G")
        c.enter()
        end = time.monotonic() + 10
        while len(self.board.entries("Client disconnected")) == ended:
            if time.monotonic() > end:
                raise CallerError(f"{c.name}: ENiGMA½ did not end the session within 10 s\n" + c.dump())
            c.pump(0.1)
        c.hang_up()

    def call(self, name, utf8=True):
        # The terminal is UTF-8 whatever the scenario asks.
        c = WebCaller(name, self.browser, self.web_dir, self.board.ws_port)
        c.wait_for("log off", 30, "the login matrix")
        c.quiet(0.3)
        return c


def prepare_page(build):
    """The page's files next to the installed terminal packages (BUILD/web); returns that folder."""
    web_dir = os.path.join(build, "web")
    if not os.path.isdir(os.path.join(web_dir, "node_modules", "@xterm", "xterm")):
        raise CallerError(f"no browser terminal in {web_dir}: run tests/bbs/install-web.sh {web_dir}")
    for name in PAGE_FILES:
        shutil.copy(os.path.join(HERE, "web", name), os.path.join(web_dir, name))
    return web_dir
