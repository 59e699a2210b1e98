"""What a caller does on the test board: apply through the new-user application, log in, open the
door from the doors menu, and what a door page looks like to the caller.
"""

import os
import subprocess
import time

from telnet_caller import Caller, CallerError

PROMPT = "Noch einen = [RETURN], Ende = [ESC]"
PAUSE = "[RETURN]"
DOORS_MENU = "Doors Menu"
PASSWORD = "witzbold42"
# The doors-menu command of the door entry for each drop-file type (UTF8: DOOR.SYS, the entry
# with `encoding: utf8`).
COMMANDS = {"DOOR": "ZANIBUSS", "DOOR32": "ZANIBUSS32", "DORINFO": "ZANIBUSSDI", "UTF8": "ZANIBUSSU8"}


def expect(condition, message, caller=None):
    if not condition:
        raise CallerError(message + ("\n" + caller.dump() if caller else ""))


def at_end_prompt(screen):
    return screen.line(19)[42:42 + len(PROMPT)] == PROMPT


def at_pause(screen):
    return screen.line(19)[69:69 + len(PAUSE)] == PAUSE and not at_end_prompt(screen)


def in_door(screen):
    return at_end_prompt(screen) or at_pause(screen)


def read_jokes(tool, directory):
    """The jokes of a database as {title: [text lines]}, from the joke tool's export."""
    out = subprocess.run([tool, "export", directory], check=True, capture_output=True).stdout
    jokes = {}
    for block in out.decode("utf-8").split("\n%\n"):
        lines = block.strip("\n").split("\n")
        if lines and lines[0]:
            jokes[lines[0]] = lines[1:]
    return jokes


def long_jokes(tool, directory):
    """A joke database whose jokes all run over two pages (20 text lines: 14, a pause, 6)."""
    os.makedirs(directory, exist_ok=True)
    source = os.path.join(directory, "lang.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write("\n%\n".join(
            f"Langer Witz {n}\n" + "\n".join(f"Witz {n}, Zeile {i}: und dann..." for i in range(1, 21))
            for n in (1, 2, 3)) + "\n")
    subprocess.run([tool, "build", source, directory], check=True, stdout=subprocess.DEVNULL)
    return read_jokes(tool, directory)


class Callers:
    """The callers' side of the board: who has applied, and the ways in."""

    menu = DOORS_MENU                       # where a caller is between doors
    entries = ("DOOR", "DOOR32", "DORINFO")  # the drop-file types of the door entries
    parallel_entries = entries               # callers in the door at once

    def __init__(self, board):
        self.board = board
        self.registered = set()

    def log_name(self, name, real_name, drop_type):
        """How the door names the caller: the real name, except that DORINFO<N>.DEF carries
        ENiGMA's user name on both name lines."""
        return f"{name} {name}" if drop_type == "DORINFO" else real_name

    def call(self, name, utf8=False):
        # A UTF-8 terminal says "xterm", a name in ENiGMA's utf8TermList.
        c = Caller(name, self.board.port, term_type="xterm" if utf8 else "ansi", utf8=utf8)
        c.wait_for("log off", 30, "the login matrix")
        c.quiet(0.3)
        return c

    def apply(self, name, real_name, utf8=False):
        """A new caller through ENiGMA's new-user application; ends logged in at the doors menu."""
        c = self.call(name, utf8)
        c.key("down")
        c.quiet(0.2)
        c.enter()
        c.wait_for("smash your keyboard", 10, "the pause before the application")
        c.quiet(0.2)
        c.enter()
        c.wait_for("NEW USER APPLICATION", 10)
        c.quiet(0.3)
        fields = [name, real_name, "19800101", "F", "Teststadt", "", "", "", PASSWORD, PASSWORD]
        for i, value in enumerate(fields):
            c.type(value)
            c.enter()
            c.quiet(0.2)
            if i >= 8:
                c.settle(1.0)  # the password is checked before the next field takes keys
        c.enter()  # on "apply"
        c.wait_for(DOORS_MENU, 20, "the doors menu after the application")
        c.quiet(0.3)
        self.registered.add(name)
        return c

    def log_in(self, name, utf8=False):
        c = self.call(name, utf8)
        c.enter()  # on "login"
        c.quiet(0.5)
        c.type(name)
        c.enter()
        c.quiet(0.2)
        c.type(PASSWORD)
        c.enter()
        c.wait_for(DOORS_MENU, 20, "the doors menu after the login")
        c.quiet(0.3)
        return c

    def caller(self, name, real_name, utf8=False):
        """A caller at the doors menu: applies the first time, logs in after that."""
        if name in self.registered:
            return self.log_in(name, utf8)
        return self.apply(name, real_name, utf8)

    def back_in_menu(self, c, timeout=10, why="the doors menu after the door"):
        c.wait_for(DOORS_MENU, timeout, why)

    def log_off(self, c):
        c.type("G")
        c.enter()
        c.wait_hang_up(10)

    def open_door(self, c, drop_type):
        """Types the door's command at the doors menu; returns the door's node."""
        opened = len(self.board.entries("Executing external door", c.name))
        c.type(COMMANDS[drop_type])
        c.enter()
        c.wait_for(in_door, 15, f"the door's first page ({drop_type})")
        end = time.monotonic() + 5
        while True:
            started = self.board.entries("Executing external door", c.name)
            if len(started) > opened:
                return started[-1]["nodeId"]
            expect(time.monotonic() < end, f"{c.name}: ENiGMA did not log the door's start ({drop_type})")
            c.pump(0.1)

    def door_exit(self, c, exits_before, timeout=15):
        """Waits for ENiGMA's "Door exited" entry of this caller; returns its exit code."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            exits = self.board.entries("Door exited", c.name)
            if len(exits) > exits_before:
                return exits[-1]["exitCode"]
            if not c.closed:
                c.pump(0.1)
            else:
                time.sleep(0.1)
        raise CallerError(f"{c.name}: ENiGMA logged no end of the door within {timeout} s\n" + c.dump())

    def exits(self, c):
        return len(self.board.entries("Door exited", c.name))


def shown_joke(screen, jokes):
    """The joke whose title stands on row 2 from column 4, or None."""
    row = screen.line(2)
    best = None
    for title in jokes:
        if row[3:3 + len(title)] == title and row[3 + len(title):4 + len(title)] in (" ", ""):
            if best is None or len(title) > len(best):
                best = title
    return best


def check_page(c, jokes, first_line=1, pause=False):
    """A door page as the caller must see it: title in yellow on row 2, text in light cyan from
    row 4, both from column 4, the prompt in yellow in its place, the two footers centred."""
    s = c.screen
    title = shown_joke(s, jokes)
    expect(title is not None, f"{c.name}: no joke title on row 2 from column 4", c)
    expect((s.cell(2, 4).fg, s.cell(2, 4).bg) == (14, 0), f"{c.name}: the title is not yellow on black", c)
    lines = jokes[title][first_line - 1:first_line - 1 + 14]
    for i, text in enumerate(lines):
        row = 4 + i
        expect(s.line(row)[3:3 + len(text)] == text, f"{c.name}: row {row} does not hold {text!r}", c)
        if text:
            expect(s.cell(row, 4).fg == 11, f"{c.name}: row {row} is not light cyan", c)
    if pause:
        expect(at_pause(s), f"{c.name}: no \"[RETURN]\" at row 19, column 70", c)
        col = 70
    else:
        expect(at_end_prompt(s), f"{c.name}: no end prompt at row 19, column 43", c)
        col = 43
    expect((s.cell(19, col).fg, s.cell(19, col).bg) == (14, 0), f"{c.name}: the prompt is not yellow on black", c)
    for row in (21, 22):
        line = s.line(row)
        # Synchronet's table for UTF-8 callers turns CP437 254 into U+FFED, not U+25A0.
        line = line.replace("\uffed", "■")
        start, end = line.find("■"), line.rfind("■")
        expect(0 <= start < end, f"{c.name}: no footer on row {row}", c)
        width = end - start + 1
        expect(start + 1 == (80 - width) // 2 + 1, f"{c.name}: the footer on row {row} is not centred", c)
    expect("ZANIBUSS! V1.00" in s.line(21), f"{c.name}: row 21 does not name the door", c)
    return title
