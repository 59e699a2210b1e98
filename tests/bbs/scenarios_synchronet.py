"""The scenarios only Synchronet has (its three door entries with the drop files it writes and
keeps, its socket with a 255 each way), and the UTF-8 caller, whom each package serves its own
way: Synchronet converts a standard-I/O door's CP437 itself, ENiGMA½ has an entry for them.
"""

import os
import time

from board import DoorLog
from callers import at_end_prompt, at_pause, check_page, expect
from scenarios import (CR, ESC, another_joke, enter_door, expect_known, leave_door, read_joke, under)
from synchronet_callers import DROP_FILES

# The lines the door changes in what it writes back: the time left, in seconds and minutes
# (DOOR.SYS 18 and 19, CHAIN.TXT 16, seconds).
WRITTEN_BACK = {"DOOR": {18, 19}, "CHAIN": {16}}
LINES = {"DOOR": 52, "DOOR32": 11, "CHAIN": 30}


def read_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    expect(data.endswith(b"\n"), f"{path} does not end with a line end")
    return data[:-1].split(b"\n")


def is_integer(text):
    return text.strip().lstrip(b"-").isdigit()


@under("synchronet")
def drop_entries(ctx):
    """Each door entry (DOOR.SYS on standard I/O, DOOR32.SYS on the socket, CHAIN.TXT): the first
    page, Enter for another joke, ESC back to the programs menu, the log block, and the drop file
    Synchronet keeps in the node directory whole, with only the time left written back."""
    cs = ctx.callers
    c = cs.caller("Anna", "Anna Berg")
    for drop_type in cs.entries:
        node, log = enter_door(ctx, c, drop_type)
        read_joke(c, ctx.jokes)
        path = ctx.board.drop_file(node, DROP_FILES[drop_type])
        before = read_lines(path)
        expect(len(before) == LINES[drop_type] and all(b"\r" not in line for line in before),
               f"Anna: Synchronet's {path} has {len(before)} lines (LF ends expected), not {LINES[drop_type]}")
        another_joke(ctx, c, log, ctx.jokes)
        leave_door(ctx, c, log, cs.log_name("Anna", "Anna Berg", drop_type), 2)
        after = read_lines(path)
        expect(len(after) == len(before) and all(b"\r" not in line for line in after),
               f"Anna: {path} came back with {len(after)} lines or other line ends")
        changed = {i + 1 for i, (a, b) in enumerate(zip(before, after)) if a != b}
        shown = ", ".join(f"line {n} {before[n - 1]!r} -> {after[n - 1]!r}" for n in sorted(changed))
        if drop_type not in WRITTEN_BACK:
            expect(not changed, f"Anna: {path}, which is not written back, changed: {shown}")
            continue
        expect_known(ctx, "write-back-as-read", changed <= WRITTEN_BACK[drop_type],
                     f"Anna: the write-back of {path} changed {shown}")
        numbers = [n for n in changed if is_integer(before[n - 1])]
        if numbers:
            expect_known(ctx, "chain-write-back" if drop_type == "CHAIN" else "write-back-form",
                         all(is_integer(after[n - 1]) for n in numbers),
                         f"Anna: a number of {path} came back in another form: {shown}")
    # CHAIN.TXT names no node: a caller on node 2, while Anna holds node 1, is node 2's all the same.
    b = cs.caller("Bea", "Bea Busch")
    logs = {n: DoorLog(ctx.board.door_log(n)) for n in (1, 2)}
    node = cs.open_door(b, "CHAIN")
    read_joke(b, ctx.jokes)
    exits = cs.exits(b)
    b.send(ESC)
    expect(cs.door_exit(b, exits) == 27, "Bea: the CHAIN.TXT door did not end with 27")
    cs.back_in_menu(b)
    expect_known(ctx, "chain-node", node == 2 and len(logs[2].blocks()) == 1 and not logs[1].blocks(),
                 f"Bea: on node {node}, node 1's log gained {logs[1].blocks()}, node 2's {logs[2].blocks()}")
    cs.log_off(b)
    cs.log_off(c)


def jokes_with_255(ctx):
    """A joke database whose text holds CP437 255 (a no-break space, which the joke tool writes
    as a blank): written as the door reads it, each byte shifted by 0x11, an index entry of
    offset (4 bytes) and line count (2 bytes) per joke."""
    directory = os.path.join(ctx.board.run_dir, "jokes-255")
    os.makedirs(directory, exist_ok=True)
    jokes = [[f"Der Preis {n}".encode(), b"Er kostet 5\xffEuro.", b"Und keinen Cent mehr."] for n in (1, 2)]
    data, index = bytearray(), bytearray()
    for joke in jokes:
        index += len(data).to_bytes(4, "little") + len(joke).to_bytes(2, "little")
        for line in joke:
            data += bytes((b + 0x11) & 0xFF for b in line) + b"\n"
    with open(os.path.join(directory, "zanibus!.dat"), "wb") as f:
        f.write(data)
    with open(os.path.join(directory, "zanibus!.idx"), "wb") as f:
        f.write(index)
    return directory, {j[0].decode(): [line.decode("cp437") for line in j[1:]] for j in jokes}


@under("synchronet")
def socket_bytes(ctx):
    """The door on Synchronet's socket: nothing but the page reaches the caller (no telnet of
    the door's own), a 255 in a joke arrives once, and a 255 the caller types is one key."""
    cs = ctx.callers
    directory, jokes = jokes_with_255(ctx)
    restore = ctx.board.swap_jokes(directory)
    try:
        c = cs.caller("Ida", "Ida Iske")
        raw_mark, data_mark = len(c.raw), len(c.received)
        node, log = enter_door(ctx, c, "DOOR32")
        read_joke(c, jokes)
        data = bytes(c.received[data_mark:])
        expect(b"\xff\xfb\x01" not in data and b"\xff\xfb\x03" not in data,
               f"Ida: the door's telnet reached the screen as data: {data[:40]!r}", c)
        at = data.find(b"kostet 5")
        expect(at >= 0 and data[at + 8:at + 13] == b"\xffEuro",
               f"Ida: the joke's 255 did not arrive once: {data[at:at + 16]!r}", c)
        expect(bytes(c.raw[raw_mark:]).count(b"\xff\xff\xfb") == 0, "Ida: escaped telnet of the door's on the line", c)
        another_joke(ctx, c, log, jokes, key=b"\xff")
        leave_door(ctx, c, log, cs.log_name("Ida", "Ida Iske", "DOOR32"), 2)
    finally:
        restore()
    cs.log_off(c)


@under("enigma", "synchronet")
def utf8_caller(ctx):
    """A caller on a UTF-8 terminal. Synchronet, DOOR.SYS entry: it converts the door's CP437
    (frames and footers in place), and a typed "ä" at the page pause is one key. ENiGMA½, the
    entry for UTF-8 callers (`encoding: utf8`, CallerCharset UTF-8): the page in UTF-8 with its
    umlauts, a typed "ä" at the end prompt one key."""
    if ctx.package == "enigma":
        return utf8_caller_enigma(ctx)
    cs = ctx.callers
    restore = ctx.board.swap_jokes(ctx.long_dir)
    try:
        c = cs.caller("Jana", "Jana Jung", utf8=True)
        mark = len(c.received)
        node, log = enter_door(ctx, c, "DOOR")
        c.wait_for(at_pause, 10, "the page pause")
        c.quiet(0.3)
        check_page(c, ctx.long, pause=True)
        expect(b"\xdb" not in c.received[mark:], "Jana: CP437 frames reached the UTF-8 terminal", c)
        c.type("ä")
        c.wait_for(lambda s: at_end_prompt(s) or log.count("Joke shown") > 0, 10, "the joke's second page")
        c.quiet(0.5)
        expect_known(ctx, "utf8-typed-key", log.count("Joke shown") == 1 and at_end_prompt(c.screen),
                     "Jana: a typed \"ä\" at the page pause counted as more than one key", c)
        if at_pause(c.screen):
            c.send(CR)
            c.wait_for(at_end_prompt, 10, "the end prompt")
        exits = cs.exits(c)
        c.send(ESC)
        code = cs.door_exit(c, exits)
        expect(code == 27, f"Jana: Synchronet recorded exit code {code}, expected 27", c)
        cs.back_in_menu(c)
    finally:
        restore()
    cs.log_off(c)


def utf8_caller_enigma(ctx):
    cs = ctx.callers
    c = cs.caller("Jana", "Jana Jung", utf8=True)
    mark = len(c.received)
    logs = {n: DoorLog(ctx.board.door_log(n, ctx.board.door_utf8_dir)) for n in range(1, ctx.board.nodes + 1)}
    node = cs.open_door(c, "UTF8")
    read_joke(c, ctx.jokes)
    expect(b"\xdb" not in c.received[mark:], "Jana: CP437 frames reached the UTF-8 terminal", c)
    another_joke(ctx, c, logs[node], ctx.jokes, key="ä".encode("utf-8"))
    leave_door(ctx, c, logs[node], "Jana Jung", 2)
    cs.log_off(c)


@under("synchronet")
def hang_up_unread(ctx):
    """A caller of the DOOR.SYS entry stops reading and keeps pressing Enter until the door
    waits for room on the line, then hangs up: the door ends at once with "Carrier lost" and
    nothing is left running; Synchronet records exit code 1, or 0 when it gave up waiting for
    its own output to drain. The times are printed (the README's figures)."""
    cs = ctx.callers
    cs.receive_buffer = 4096
    try:
        c = cs.caller("Kurt", "Kurt Klein")
    finally:
        cs.receive_buffer = None
    node, log = enter_door(ctx, c, "DOOR")
    read_joke(c, ctx.jokes)
    pids = ctx.board.door_pids()
    expect(len(pids) == 1, f"Kurt: {len(pids)} door processes run, expected 1")
    exits = cs.exits(c)
    # Enter after Enter, nothing read: each is a joke page more, until the door waits for room
    # on the line (its log's "Joke shown" stops growing).
    presses = 1500
    for _ in range(presses):
        c.send(CR)
        time.sleep(0.004)
    shown, still = log.count("Joke shown"), time.monotonic()
    end = time.monotonic() + 20
    while time.monotonic() - still < 2.0 and time.monotonic() < end:
        time.sleep(0.1)
        if log.count("Joke shown") != shown:
            shown, still = log.count("Joke shown"), time.monotonic()
    held_up = shown < presses
    c.hang_up()
    hung_up = time.monotonic()
    ended = gone = None
    end = time.monotonic() + 30
    while (ended is None or gone is None) and time.monotonic() < end:
        if ended is None and log.blocks() and log.blocks()[-1][-1] == "Carrier lost, exiting door":
            ended = time.monotonic() - hung_up
        if gone is None and not ctx.board.door_pids():
            gone = time.monotonic() - hung_up
        time.sleep(0.05)
    code = cs.door_exit(c, exits, 30)
    recorded = time.monotonic() - hung_up
    ctx.report(f"a caller who stopped reading ({shown} jokes sent, the door {'held up' if held_up else 'never held up'})"
               f" hung up: \"Carrier lost\" after {ended if ended is None else round(ended, 1)} s, the process gone "
               f"after {gone if gone is None else round(gone, 1)} s, Synchronet's exit code {code} after {recorded:.1f} s")
    expect(ended is not None, f"Kurt: no \"Carrier lost\" in the log: {log.blocks()}")
    expect(gone is not None, f"Kurt: door processes left: {ctx.board.door_pids()}")
    expect(code in ((0, 1) if held_up else (1,)), f"Kurt: Synchronet recorded exit code {code}")


SCENARIOS = {
    "drop-entries": drop_entries,
    "hang-up-unread": hang_up_unread,
    "socket-bytes": socket_bytes,
    "utf8-caller": utf8_caller,
}
