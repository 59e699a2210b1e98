"""Load: ten callers in the door at once through the BBS, the door entries mixed; some leave with
ESC, some hang up while a page is on its way, one stops reading for 20 s. Afterwards no door
process is left, each node's log holds its own caller's block whole, every drop file the BBS
keeps is whole, the exit codes are the ones the README gives for that BBS, and the BBS still
takes a caller.
"""

import os
import threading
import time

from board import DoorLog
from callers import at_end_prompt, expect
from scenarios import CR, ESC, PACKAGES, expect_known, leave_door, parallel_entries, read_joke, under

CALLERS = 10
STALL_SECONDS = 20
INACTIVITY = 30  # the door's limit in this scenario: longer than the stall
ENDS = ("Exiting door", "Carrier lost, exiting door",
        "User keyboard inactivity time limit exceeded, exiting door")
# The exit codes of a caller who hangs up inside the door, by package: ENiGMA½ passes on only
# the first disconnect after a door started, so under load a hung-up door may run to its
# inactivity limit (4) instead of ending at once (1).
HANG_UP_CODES = {"enigma": (1, 4), "synchronet": (1,)}
DROP_LINES = {"DOOR": ("DOOR.SYS", 52), "DOOR32": ("DOOR32.SYS", 11), "CHAIN": ("CHAIN.TXT", 30)}


class Visit:
    def __init__(self, index, entry, role):
        self.index = index
        self.name = f"Last{index}"
        self.real_name = f"Last{index} Lauf"
        self.entry = entry
        self.role = role  # "esc", "hang-up" or "stall"
        self.node = None
        self.code = None
        self.ended_after = None  # seconds from a hang-up to the BBS's word that the door ended
        self.logs = None
        self.error = None


def visit(ctx, v, gate):
    cs = ctx.callers
    try:
        c = cs.caller(v.name, v.real_name)
        gate.wait(120)  # every caller at the menu, then all into the door together
        v.logs = {n: DoorLog(ctx.board.door_log(n)) for n in range(1, ctx.board.nodes + 1)}
        v.node = cs.open_door(c, v.entry)
        read_joke(c, ctx.jokes)
        exits = cs.exits(c)
        if v.role == "hang-up":
            c.send(CR)
            c.pump(0.01)
            c.hang_up()  # while the next page is on its way
            hung_up = time.monotonic()
            v.code = cs.door_exit(c, exits, INACTIVITY + 20)
            v.ended_after = time.monotonic() - hung_up
            return
        c.send(CR)
        if v.role == "stall":
            time.sleep(STALL_SECONDS)  # nothing read meanwhile
        c.wait_for(at_end_prompt, 15, "the end prompt of the second joke")
        c.quiet(0.3)
        c.send(ESC)
        v.code = cs.door_exit(c, exits, 20)
        cs.back_in_menu(c, 15)
        cs.log_off(c)
    except Exception as e:  # noqa: BLE001 (reported with the others after the join)
        v.error = e


@under(*PACKAGES)
def load(ctx):
    """Ten callers in the door at once, the door entries mixed, some leaving with ESC, some
    hanging up mid-output, one stalling for 20 s: nothing left running, every log block whole
    and its own, every drop file whole, the exit codes as the README says, the BBS still there."""
    cs = ctx.callers
    roles = ["esc", "hang-up", "esc", "hang-up", "esc", "hang-up", "esc", "hang-up", "esc", "stall"]
    entries = parallel_entries(ctx)
    visits = [Visit(i, entries[i % len(entries)], roles[i]) for i in range(CALLERS)]
    for v in visits:  # the BBS's user records, one after another
        getattr(ctx.board, "add_user", lambda *a: None)(v.name, v.name.lower() + "pw12")
    restore = ctx.board.set_door_config([f"InactivityTimeout {INACTIVITY}"])
    try:
        gate = threading.Barrier(CALLERS)
        threads = [threading.Thread(target=visit, args=(ctx, v, gate), daemon=True) for v in visits]
        started = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join(180)
        ctx.report(f"{CALLERS} callers done in {time.monotonic() - started:.1f} s")
        errors = [f"{v.name} ({v.entry}, {v.role}): {v.error}" for v in visits if v.error]
        expect(not errors and not any(t.is_alive() for t in threads), "callers failed:\n" + "\n".join(errors))

        # No door process left (a hung-up door that missed its signal ends at the inactivity limit).
        end = time.monotonic() + INACTIVITY + 10
        while ctx.board.door_pids() and time.monotonic() < end:
            time.sleep(0.2)
        expect(not ctx.board.door_pids(), f"door processes left: {ctx.board.door_pids()}")
    finally:
        restore()

    nodes = [v.node for v in visits]
    expect(len(set(nodes)) == CALLERS, f"the callers shared nodes: {nodes}")
    codes = {}
    for v in visits:
        wanted = HANG_UP_CODES[ctx.package] if v.role == "hang-up" else (27,)
        expect(v.code in wanted, f"{v.name} ({v.entry}, {v.role}): exit code {v.code}, expected {wanted}")
        codes.setdefault(v.role, []).append(v.code)
        name = cs.log_name(v.name, v.real_name, v.entry)
        block_ok = len(v.logs[v.node].blocks()) == 1
        if block_ok:
            block = v.logs[v.node].blocks()[0]
            shown = len(block) - 3
            block_ok = (block[:2] == [f"{name} entering door", f"{name} enters via BBS"] and shown >= 1 and
                        block[2:-1] == ["Joke shown"] * shown and block[-1] in ENDS)
        check = "dorinfo-node-10" if v.entry == "DORINFO" and v.node >= 10 else "load-log-block"
        expect_known(ctx, check, block_ok,
                     f"{v.name} ({v.entry}, {v.role}) on node {v.node}: its log gained {v.logs[v.node].blocks()}")
        if hasattr(ctx.board, "drop_file"):  # drop files the BBS keeps after the door
            file_name, lines = DROP_LINES[v.entry]
            path = ctx.board.drop_file(v.node, file_name)
            with open(path, "rb") as f:
                data = f.read()
            count = data.count(b"\n")
            expect(data.endswith(b"\n") and count == lines,
                   f"{v.name}: {path} is not whole ({count} lines, expected {lines})")
    ctx.report("exit codes: " + ", ".join(f"{role} {sorted(c)}" for role, c in codes.items()) +
               "; a hung-up door ended after " +
               ", ".join(f"{v.ended_after:.1f}" for v in visits if v.ended_after is not None) + " s")
    if ctx.package == "enigma":
        # ENiGMA½ deletes the drop files; none may be left half written.
        left = [os.path.join(d, f) for d, _, files in os.walk(os.path.join(ctx.board.run_dir, "drop")) for f in files]
        expect(not left, f"drop files left behind: {left}")

    # The BBS still takes a caller.
    c = cs.caller("Nachher", "Nach Her")
    logs = {n: DoorLog(ctx.board.door_log(n)) for n in range(1, ctx.board.nodes + 1)}
    node = cs.open_door(c, "DOOR")
    read_joke(c, ctx.jokes)
    leave_door(ctx, c, logs[node], cs.log_name("Nachher", "Nach Her", "DOOR"), 1)
    cs.log_off(c)


SCENARIOS = {"load": load}
