"""What a caller does on the Synchronet test board: log in (the users are made beforehand, with
every field the logon would ask for), open the programs menu, start the door by its number, and
what the board logs of it.
"""

import re
import time

from callers import expect, in_door
from telnet_caller import Caller, CallerError

PROGRAMS_MENU = "Which or Quit:"
# The programs menu's number of the door entry for each drop-file type.
NUMBERS = {"DOOR": "1", "DOOR32": "2", "CHAIN": "3"}
DROP_FILES = {"DOOR": "DOOR.SYS", "DOOR32": "DOOR32.SYS", "CHAIN": "CHAIN.TXT"}


def password_of(name):
    return name.lower() + "pw12"


def last_line(screen):
    lines = [screen.line(r) for r in range(1, screen.rows + 1) if screen.line(r).strip()]
    return lines[-1] if lines else ""


def at_main_menu(screen):
    """The default shell's prompt: '■ Main ■ 3:59:58 [1] ...'."""
    line = last_line(screen)
    return "Main" in line and ":" in line and "[" in line


def at_programs_menu(screen):
    return last_line(screen).startswith(PROGRAMS_MENU)


def wait_past_notices(c, test, timeout, why):
    """Waits for a screen, pressing Enter at the "[Hit a key]" under the board's notices (another
    node's caller logging off, and the like)."""
    end = time.monotonic() + timeout
    while not test(c.screen):
        expect(time.monotonic() < end, f"{c.name}: waited {timeout} s for {why}", c)
        expect(c.pump(0.1), f"{c.name}: the board hung up while waiting for {why}", c)
        if "Hit a key" in last_line(c.screen):
            c.quiet(0.2)
            c.enter()
            c.quiet(0.2)


class SynchronetCallers:
    """The callers' side of the Synchronet board."""

    menu = staticmethod(at_programs_menu)    # where a caller is between doors
    entries = ("DOOR", "DOOR32", "CHAIN")     # the drop-file types of the door entries
    # Callers in the door at once: CHAIN.TXT holds no node number (see KNOWN_FAULTS).
    parallel_entries = ("DOOR", "DOOR32", "DOOR")

    def __init__(self, board):
        self.board = board
        self.receive_buffer = None  # the callers' socket receive buffer, the system's by default

    def log_name(self, name, real_name, drop_type):
        """How the door names the caller: Synchronet writes the alias (in upper case)."""
        return name

    def call(self, name, utf8=False):
        """Connects; a node still busy with its last caller is tried again."""
        for _ in range(20):
            c = Caller(name, self.board.port, utf8=utf8, receive_buffer=self.receive_buffer)
            end = time.monotonic() + 20
            while time.monotonic() < end and not c.closed:
                c.pump(0.1)
                text = c.screen.text()
                if "Login:" in text or "nodes are in use" in text:
                    break
            if "nodes are in use" not in c.screen.text() and not c.closed:
                c.wait_for("Login:", 1, "the login prompt")
                return c
            c.close()
            time.sleep(0.5)
        raise CallerError(f"{name}: no free node")

    def log_in(self, name, utf8=False):
        c = self.call(name, utf8)
        c.type(name)
        c.enter()
        c.wait_for("Password:", 10, "the password prompt")
        c.type(password_of(name))
        c.enter()
        # The logon sequence: its pauses and its question, up to the main menu's prompt.
        end = time.monotonic() + 40
        while not at_main_menu(c.screen):
            expect(time.monotonic() < end, f"{name}: no main menu after the logon", c)
            c.quiet(0.5, 30)
            if at_main_menu(c.screen):
                break
            text = c.screen.text()
            if "for new messages" in text:
                c.send(b"n")
            elif "Hit a key" in text or "[Hit a key]" in text:
                c.enter()
        c.type("x")
        c.wait_for(at_programs_menu, 10, "the programs menu")
        c.quiet(0.3)
        return c

    def caller(self, name, real_name, utf8=False):
        """A caller at the programs menu."""
        self.board.add_user(name, password_of(name))
        return self.log_in(name, utf8)

    def back_in_menu(self, c, timeout=10, why="the programs menu after the door"):
        wait_past_notices(c, at_programs_menu, timeout, why)

    def log_off(self, c):
        c.type("q")
        wait_past_notices(c, at_main_menu, 10, "the main menu")
        c.type("o")
        wait_past_notices(c, lambda s: "?" in last_line(s), 10, "Log off?")
        c.type("y")
        end = time.monotonic() + 20
        while not c.closed:
            expect(time.monotonic() < end, f"{c.name}: the board did not hang up after the logoff", c)
            c.pump(0.2)
            if "Hit a key" in last_line(c.screen):
                c.enter()

    def starts(self, c):
        return [int(m.group(1)) for m in (re.search(r"Node (\d+) <" + re.escape(c.name) +
                                                    r"> Executing external program", line)
                                          for line in self.board.log_lines()) if m]

    def open_door(self, c, drop_type):
        """Types the entry's number at the programs menu; returns the door's node."""
        opened = len(self.starts(c))
        # With fewer than 10 entries the number alone starts the program.
        c.type(NUMBERS[drop_type])
        c.wait_for(in_door, 20, f"the door's first page ({drop_type})")
        end = time.monotonic() + 5
        while True:
            started = self.starts(c)
            if len(started) > opened:
                return started[-1]
            expect(time.monotonic() < end, f"{c.name}: Synchronet did not log the door's start ({drop_type})")
            c.pump(0.1)

    def _exits(self, c):
        return [int(m.group(1)) for m in (re.search(r"<" + re.escape(c.name) + r"> door \w+ exit code (-?\d+)", line)
                                          for line in self.board.log_lines()) if m]

    def exits(self, c):
        return len(self._exits(c))

    def door_exit(self, c, exits_before, timeout=15):
        """Waits for the board's "door ... exit code" line of this caller; returns the code."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            codes = self._exits(c)
            if len(codes) > exits_before:
                return codes[-1]
            if not c.closed:
                c.pump(0.1)
            else:
                time.sleep(0.1)
        raise CallerError(f"{c.name}: Synchronet logged no end of the door within {timeout} s\n" + c.dump())
