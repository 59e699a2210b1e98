"""The door seen through callers' real terminals: a browser terminal on a web page, through the
board's WebSocket server, and a desktop xterm. Both show a joke database whose joke carries
umlauts, so that the charset path from the door through the BBS to the terminal shows.

Checks that fail only because of a door fault known and being mended elsewhere are listed in
EXPECTED_FAILURES with the reason; such a check is reported and the scenario goes on. Take an
entry out once the door is mended (a check that passes while listed says so).
"""

import os
import subprocess
import time

from board import DoorLog
from callers import DOORS_MENU, at_end_prompt, check_page, expect, in_door, read_jokes
from scenarios import check_block, read_joke, session_block
from telnet_caller import ENTER, KEYS
from terminal import Cell, Terminal
from web_caller import Browser, WebCallers, prepare_page
from xterm_caller import DEFAULT_BG, DEFAULT_FG, XServer, XtermCallers

CR = ENTER["cr"]
ESC = KEYS["esc"]

EXPECTED_FAILURES = {}

UMLAUT_JOKES = (
    "Grüße aus Köln\n"
    "Der Bäcker fragt: \"Süß oder sauer?\"\n"
    "Der Kunde: \"Größer!\"\n"
    "Äpfel, Öfen, Übermut: äöüß ÄÖÜ.\n"
)


def artefacts(ctx):
    """The folder of the run's screenshots (BUILD/bbs-artefacts), kept after the run."""
    path = os.path.join(ctx.board.build, "bbs-artefacts")
    os.makedirs(path, exist_ok=True)
    return path


def umlaut_jokes(ctx):
    """A database of one joke with umlauts, built once per run; returns (folder, jokes)."""
    directory = os.path.join(ctx.board.run_dir, "umlaut-jokes")
    tool = os.path.join(ctx.board.build, "bin", "zanibus-jokes")
    if not os.path.exists(os.path.join(directory, "zanibus!.dat")):
        os.makedirs(directory, exist_ok=True)
        source = os.path.join(directory, "umlaute.txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(UMLAUT_JOKES)
        subprocess.run([tool, "build", source, directory], check=True, stdout=subprocess.DEVNULL)
    return directory, read_jokes(tool, directory)


def known_fault(ctx, key, check):
    """Runs check(); a listed check that fails in the way its fault makes it fail is reported and
    passed over (any other failure stands)."""
    if key not in EXPECTED_FAILURES:
        check()
        return True
    reason, symptom = EXPECTED_FAILURES[key]
    try:
        check()
    except AssertionError as e:
        first = str(e).split("\n", 1)[0]
        if symptom not in first:
            raise
        ctx.report(f"expected failure ({reason}): {first}")
        return False
    ctx.report(f"UNEXPECTED PASS of {key!r} ({reason}): take it out of EXPECTED_FAILURES")
    return True


def umlaut_page(c, jokes):
    """The door's page with the umlaut joke: everything check_page asks, and the umlauts."""
    title = check_page(c, jokes)
    expect("ü" in c.screen.line(2) and "äöüß ÄÖÜ" in c.screen.line(6),
           f"{c.name}: the umlauts are not on rows 2 and 6", c)
    return title


# The door's own parts of the page, drawn over the background screen: the title, the joke's text,
# the prompt, the two footers.
def door_area(row, col):
    return ((row == 2 and col >= 4) or (4 <= row <= 17 and col >= 4) or (row == 19 and 43 <= col <= 78)
            or row in (21, 22))


def frame_reference(ctx):
    """The background screen (ZANIBUS!.ANS up to its end-of-file mark) as a terminal shows it."""
    with open(os.path.join(ctx.board.door_dir, "ZANIBUS!.ANS"), "rb") as f:
        art = f.read().split(b"\x1a", 1)[0]
    screen = Terminal(25, 80)
    screen.feed(art)
    return screen


def check_frame(c, reference, screen=None):
    """The background screen's frame in place around the door's parts: characters and colours."""
    s = screen or c.screen
    wrong = []
    for row in range(1, 24):
        for col in range(1, 81):
            want = reference.cell(row, col)
            if door_area(row, col) or want.char == " ":
                continue
            got = s.cell(row, col)
            if (got.char, got.fg, got.bg) != (want.char, want.fg, want.bg):
                wrong.append(f"row {row} column {col}: {got.char!r} {got.fg}/{got.bg}, "
                             f"expected {want.char!r} {want.fg}/{want.bg}")
    expect(not wrong, f"{c.name}: the frame differs in {len(wrong)} cells: " + "; ".join(wrong[:6]), c)


def one_key(ctx, c, log, key, what):
    """One key at the end prompt: one more joke, the door still running."""
    shown, exits = log.count("Joke shown"), ctx.callers.exits(c)
    c.send(key)
    end = time.monotonic() + 10
    while log.count("Joke shown") == shown and time.monotonic() < end:
        c.pump(0.05)
    c.wait_for(in_door, 10, "the next joke's page")
    c.quiet(1.0)
    expect(ctx.callers.exits(c) == exits, f"{c.name}: the door ended on {what}", c)
    expect(log.count("Joke shown") == shown + 1,
           f"{c.name}: {what} at the end prompt showed {log.count('Joke shown') - shown} jokes, expected 1", c)


def leave(ctx, c, log, name):
    """ESC at the end prompt: exit code 27, back at the doors menu, one log block."""
    exits = ctx.callers.exits(c)
    c.send(ESC)
    code = ctx.callers.door_exit(c, exits)
    expect(code == 27, f"{c.name}: ENiGMA recorded exit code {code}, expected 27", c)
    c.wait_for(DOORS_MENU, 10, "the doors menu after the door")
    check_block(log, session_block(name, log.count("Joke shown")), c.name)


# ---- the web caller ---------------------------------------------------------------------------

def web_caller(ctx):
    """A caller on a web page (xterm.js in headless Chromium, terminal type "xterm") through the
    board's WebSocket: applies, logs in, opens the door; the page from the terminal's buffer with
    umlauts, Enter and a typed "ä" each one more joke, ESC back at the doors menu; again through
    the entry for a door that speaks UTF-8."""
    web_dir = prepare_page(ctx.board.build)
    folder, jokes = umlaut_jokes(ctx)
    browser = Browser(os.path.join(ctx.board.run_dir, "logs", "chromium.txt"))
    restore = ctx.board.swap_jokes(folder)
    try:
        cs = WebCallers(ctx.board, browser, web_dir)
        saved, ctx.callers = ctx.callers, cs
        try:
            c = cs.apply("Wanda", "Wanda Weber")
            cs.log_off(c)
            c = cs.log_in("Wanda")
            log = DoorLog(ctx.board.door_log(1))
            cs.open_door(c, "DOOR")
            read_joke(c, jokes)
            umlaut_page(c, jokes)
            check_frame(c, frame_reference(ctx))
            shot = os.path.join(artefacts(ctx), "web-caller.png")
            c.screenshot(shot)
            ctx.report(f"the page in the browser: {shot}")
            one_key(ctx, c, log, CR, "Enter")
            umlaut_page(c, jokes)
            known_fault(ctx, "utf8-key", lambda: one_key(ctx, c, log, "ä".encode("cp437"), 'a typed "ä"'))
            c.wait_for(at_end_prompt, 10, "the end prompt")
            c.quiet(0.5)
            leave(ctx, c, log, "Wanda Weber")

            # The set-up that works for every caller: the door speaks UTF-8, ENiGMA½ passes it on.
            # That entry's own door directory says CallerCharset UTF-8.
            log = DoorLog(ctx.board.door_log(1, ctx.board.door_utf8_dir))
            cs.open_door(c, "UTF8")
            read_joke(c, jokes)
            umlaut_page(c, jokes)
            check_frame(c, frame_reference(ctx))
            one_key(ctx, c, log, "ä".encode("cp437"), 'a typed "ä" (CallerCharset UTF-8, encoding: utf8)')
            umlaut_page(c, jokes)
            leave(ctx, c, log, "Wanda Weber")
            cs.log_off(c)
        finally:
            ctx.callers = saved
    finally:
        restore()
        errors = browser.console_errors()
        browser.close()
    expect(not errors, f"the page threw: {errors}")


# ---- the desktop xterm ------------------------------------------------------------------------

class DefaultsAsBlack:
    """An xterm caller's screen as a terminal with grey on black for its own colours shows it."""

    def __init__(self, c):
        self.name = c.name
        self.dump = c.dump
        model = c.screen.model
        self.screen = Terminal(25, 80)
        for row in range(25):
            for col in range(80):
                cell = model.cells[row][col]
                fg = 7 if cell.fg in (DEFAULT_FG, DEFAULT_FG | 8) else cell.fg
                self.screen.cells[row][col] = Cell(cell.char, fg, 0 if cell.bg == DEFAULT_BG else cell.bg)


def all_black(c):
    """Every cell of the page's 23 rows has a colour the door chose, none the terminal's own."""
    model = c.screen.model
    left = [(r, col) for r in range(1, 24) for col in range(1, 81) if model.cell(r, col).bg == DEFAULT_BG]
    expect(not left, f"{c.name}: {len(left)} cells of rows 1-23 stand on the terminal's own background "
           f"(white on a stock xterm), first at row {left[0][0] if left else 0} column {left[0][1] if left else 0}", c)


def xterm_caller(ctx):
    """A caller in a stock xterm under Xvfb (LANG=C.UTF-8, terminal type "xterm") over telnet: the
    door's page with umlauts, the xterm's window captured and compared cell by cell with the page
    the door drew; Enter, a typed "ä" and ESC at the xterm's keyboard; again through the entry for
    a door that speaks UTF-8."""
    folder, jokes = umlaut_jokes(ctx)
    logs = os.path.join(ctx.board.run_dir, "logs")
    server = XServer(os.path.join(logs, "xvfb.txt"))
    restore = ctx.board.swap_jokes(folder)
    try:
        cs = XtermCallers(ctx.board, server.display, os.path.join(logs, "xterm.txt"))
        saved, ctx.callers = ctx.callers, cs
        try:
            c = cs.caller("Xaver", "Xaver Xylander")
            try:
                log = DoorLog(ctx.board.door_log(1))
                cs.open_door(c, "DOOR")
                c.wait_for(at_end_prompt, 10, "the door's page")
                shot = os.path.join(artefacts(ctx), "xterm-caller.png")
                faults = c.settled_window(shot)
                ctx.report(f"the page in the xterm: {shot}")
                expect(not faults, f"{c.name}: the xterm's window differs from the page in {len(faults)} cells:\n  "
                       + "\n  ".join(faults[:12]), c)
                # The page itself, the terminal's own colours read as black and grey; then whether
                # the door said black where it means black.
                view = DefaultsAsBlack(c)
                umlaut_page(view, jokes)
                check_frame(view, frame_reference(ctx))
                known_fault(ctx, "black-background", lambda: all_black(c))
                # Keys typed at the xterm's keyboard from here on.
                c.use_keyboard()
                one_key(ctx, c, log, CR, "Enter")
                known_fault(ctx, "utf8-key", lambda: one_key(ctx, c, log, "ä".encode("cp437"), 'a typed "ä"'))
                c.wait_for(at_end_prompt, 10, "the end prompt")
                c.quiet(0.5)
                leave(ctx, c, log, "Xaver Xylander")

                # The entry for a door that speaks UTF-8: the same page, and "ä" one key.
                # That entry's own door directory says CallerCharset UTF-8.
                log = DoorLog(ctx.board.door_log(1, ctx.board.door_utf8_dir))
                cs.open_door(c, "UTF8")
                c.wait_for(at_end_prompt, 10, "the door's page")
                faults = c.settled_window(os.path.join(artefacts(ctx), "xterm-caller-utf8.png"))
                expect(not faults, f"{c.name}: the xterm's window differs from the page in {len(faults)} "
                       "cells:\n  " + "\n  ".join(faults[:12]), c)
                umlaut_page(DefaultsAsBlack(c), jokes)
                one_key(ctx, c, log, "ä".encode("cp437"), 'a typed "ä" (CallerCharset UTF-8, encoding: utf8)')
                leave(ctx, c, log, "Xaver Xylander")
                c.keyboard = False
                cs.log_off(c)
            finally:
                c.close_xterm()
        finally:
            ctx.callers = saved
    finally:
        restore()
        server.close()


SCENARIOS = {
    "web-caller": web_caller,
    "xterm-caller": xterm_caller,
}
