"""The scenarios: what callers do with the door under a BBS, and what the caller's screen, the
door's log and the exit code that the BBS records must show. Each takes the run's context and
raises on the first thing that is wrong. SCENARIOS maps each name to its function; a function
runs under the packages its `packages` attribute names (set with `under`), ENiGMA½ alone when
it has none.
"""

import os
import time

from board import DoorLog, cpu_seconds
from callers import (PROMPT, at_end_prompt, at_pause, check_page, expect,
                     in_door, shown_joke)
from telnet_caller import ENTER, KEYS
from web_page import web_page

CR = ENTER["cr"]
ESC = KEYS["esc"]
PACKAGES = ("enigma", "synchronet")

# Checks that fail today because of a fault of the door that is being mended elsewhere, by
# package and check, with the reason. Such a check is reported (XFAIL, or XPASS once it holds)
# instead of failing its scenario; take its line out when the fault is mended.
KNOWN_FAULTS = {}


def parallel_entries(ctx):
    """The door entries for callers in the door at once: all of the package's, but CHAIN.TXT
    while the door cannot tell its node there (the callers would share a log)."""
    cs = ctx.callers
    if (ctx.package, "chain-node") in KNOWN_FAULTS:
        return cs.parallel_entries
    return cs.entries


def expect_known(ctx, check, condition, message, caller=None):
    """expect(), except for a check listed in KNOWN_FAULTS for this package."""
    reason = KNOWN_FAULTS.get((ctx.package, check))
    if reason is None:
        expect(condition, message, caller)
    elif condition:
        ctx.report(f"XPASS {check}: holds now, take it out of KNOWN_FAULTS ({reason})")
    else:
        ctx.report(f"XFAIL {check}: {message.splitlines()[0]} (known: {reason})")


def under(*packages):
    """Marks a scenario as one for the named packages."""
    def mark(run):
        run.packages = packages
        return run
    return mark


def packages_of(run):
    return getattr(run, "packages", ("enigma",))


def session_block(name, jokes_shown, last="Exiting door"):
    return [f"{name} entering door", f"{name} enters via BBS"] + ["Joke shown"] * jokes_shown + [last]


def check_block(log, expected, who):
    blocks = log.blocks()
    expect(blocks == [expected], f"{who}: the door's log {log.path} gained {blocks}, "
           f"expected one block {expected}")


def leave_door(ctx, c, log, name, jokes_shown):
    """ESC at the end prompt: exit code 27, back at the doors menu, one log block."""
    exits = ctx.callers.exits(c)
    c.send(ESC)
    code = ctx.callers.door_exit(c, exits)
    expect(code == 27, f"{c.name}: {ctx.board.package} recorded exit code {code}, expected 27", c)
    ctx.callers.back_in_menu(c)
    check_block(log, session_block(name, jokes_shown), c.name)


def enter_door(ctx, c, drop_type):
    """Opens the door; returns its node (the BBS's word) and that node's log, marked before."""
    logs = {n: DoorLog(ctx.board.door_log(n)) for n in range(1, ctx.board.nodes + 1)}
    node = ctx.callers.open_door(c, drop_type)
    expect(node in logs, f"{c.name}: the door runs on node {node}")
    return node, logs[node]


def read_joke(c, jokes):
    """Reads the joke on the screen to its end prompt, each page checked, Enter at each pause
    (the bundled jokes fit one page today; a longer one is read the same way)."""
    c.wait_for(in_door, 10, "a door page")
    c.quiet(0.3)
    first = 1
    while True:
        title = check_page(c, jokes, first_line=first, pause=at_pause(c.screen))
        if at_end_prompt(c.screen):
            return title
        first += 14
        line = jokes[title][first - 1]
        c.send(CR)
        c.wait_for(lambda s: in_door(s) and s.line(4)[3:3 + len(line)] == line, 10,
                   f"page {(first + 13) // 14} of {title!r}")
        c.quiet(0.3)


def another_joke(ctx, c, log, jokes, key=CR):
    """A key at the end prompt: exactly one more joke, and the door goes on."""
    shown, exits = log.count("Joke shown"), ctx.callers.exits(c)
    c.send(key)
    end = time.monotonic() + 10
    while log.count("Joke shown") == shown and not at_pause(c.screen) and time.monotonic() < end:
        c.pump(0.05)
    title = read_joke(c, jokes)
    c.quiet(0.5)
    expect(ctx.callers.exits(c) == exits, f"{c.name}: the door ended on {key!r} at the end prompt", c)
    expect(log.count("Joke shown") == shown + 1,
           f"{c.name}: {key!r} at the end prompt showed {log.count('Joke shown') - shown} jokes, "
           "expected 1", c)
    return title


# ---- a new caller with each drop-file type ---------------------------------------------------

@under("enigma")
def new_caller(ctx):
    """A new caller applies, logs off, calls again and logs in, and opens the door with each
    drop-file type: the first page, Enter for another joke, ESC back to the doors menu."""
    cs = ctx.callers
    c = cs.apply("Anna", "Anna Berg")
    cs.log_off(c)
    c = cs.log_in("Anna")
    # DORINFO1.DEF carries ENiGMA's user name on both name lines.
    for drop_type, name in (("DOOR", "Anna Berg"), ("DOOR32", "Anna Berg"), ("DORINFO", "Anna Anna")):
        node, log = enter_door(ctx, c, drop_type)
        expect(node == 1, f"Anna: the door runs on node {node}, expected 1")
        read_joke(c, ctx.jokes)
        drop_file = os.path.join(ctx.board.run_dir, "drop", "node1",
                                 {"DOOR": "DOOR.SYS", "DOOR32": "door32.sys", "DORINFO": "DORINFO1.DEF"}[drop_type])
        expect(os.path.exists(drop_file), f"Anna: no {drop_file} while the door runs")
        if drop_type == "DORINFO":
            with open(drop_file, encoding="cp437", newline="") as f:
                lines = f.read().split("\r\n")
            expect(lines[6:8] == ["Anna", "Anna"], f"Anna: DORINFO1.DEF name lines are {lines[6:8]}")
        another_joke(ctx, c, log, ctx.jokes)
        leave_door(ctx, c, log, name, 2)
        expect(not os.path.exists(drop_file), f"Anna: ENiGMA left {drop_file} after the door")
    cs.log_off(c)


# ---- keys as telnet callers send them -------------------------------------------------------

def keys_scenario(user, real_name, key, places, summary):
    """A key at a page pause and/or at the end prompt counts as one key that is not ESC:
    at the pause the joke's second page follows, at the end prompt one more joke."""

    def run(ctx):
        cs = ctx.callers
        c = cs.caller(user, real_name)
        restore = ctx.board.swap_jokes(ctx.long_dir)
        try:
            node, log = enter_door(ctx, c, "DOOR")
            c.wait_for(at_pause, 10, "the page pause")
            c.quiet(0.3)
            shown = 0
            title = check_page(c, ctx.long, pause=True)

            # The pause: the second page of the same joke, then the end prompt, and nothing more.
            pause_key = key if "pause" in places else CR
            exits = cs.exits(c)
            c.send(pause_key)
            c.wait_for(lambda s: at_end_prompt(s) or cs.exits(c) > exits or log.count("Joke shown") > shown,
                       10, "the joke's second page")
            c.quiet(0.5)
            expect(cs.exits(c) == exits, f"{c.name}: the door ended on {pause_key!r} at the page pause", c)
            shown += 1
            expect(log.count("Joke shown") == shown and shown_joke(c.screen, ctx.long) == title,
                   f"{c.name}: {pause_key!r} at the page pause did not show the joke's second page alone "
                   f"(end prompts reached: {log.count('Joke shown')}, expected {shown}; "
                   f"title now {shown_joke(c.screen, ctx.long)!r}, was {title!r})", c)
            check_page(c, ctx.long, first_line=15)

            if "end" in places:
                # The end prompt: a new joke's first page, and its pause holds.
                exits = cs.exits(c)
                c.send(key)
                c.wait_for(lambda s: at_pause(s) or cs.exits(c) > exits or log.count("Joke shown") > shown,
                           10, "a new joke's first page")
                c.quiet(0.5)
                expect(cs.exits(c) == exits, f"{c.name}: the door ended on {key!r} at the end prompt", c)
                expect(log.count("Joke shown") == shown and at_pause(c.screen),
                       f"{c.name}: {key!r} at the end prompt went past the new joke's page pause "
                       f"(end prompts reached: {log.count('Joke shown')}, expected {shown})", c)
                check_page(c, ctx.long, pause=True)
                c.send(CR)
                c.wait_for(at_end_prompt, 10, "the new joke's second page")
                c.quiet(0.3)
                shown += 1
            leave_door(ctx, c, log, cs.log_name(user, real_name, "DOOR"), shown)
        finally:
            restore()
        cs.log_off(c)

    run.__doc__ = summary
    run.packages = PACKAGES
    return run


# ---- hang-ups --------------------------------------------------------------------------------

@under(*PACKAGES)
def caller_hangs_up(ctx):
    """The caller's line drops inside the door: exit code 1, "Carrier lost", no process left."""
    cs = ctx.callers
    c = cs.caller("Carla", "Carla Conrad")
    node, log = enter_door(ctx, c, "DOOR")
    read_joke(c, ctx.jokes)
    pids = ctx.board.door_pids()
    expect(len(pids) == 1, f"Carla: {len(pids)} door processes run, expected 1")
    exits = cs.exits(c)
    c.hang_up()
    code = cs.door_exit(c, exits)
    expect(code == 1, f"Carla: {ctx.board.package} recorded exit code {code} after the hang-up, expected 1")
    check_block(log, session_block(cs.log_name("Carla", "Carla Conrad", "DOOR"), 1, "Carrier lost, exiting door"),
                "Carla")
    end = time.monotonic() + 5
    while ctx.board.door_pids() and time.monotonic() < end:
        time.sleep(0.1)
    expect(not ctx.board.door_pids(), f"Carla: door processes left after the hang-up: {ctx.board.door_pids()}")


@under(*PACKAGES)
def door_hangs_up(ctx):
    """The door hangs up on inactivity: exit code 4, and the caller is back in the BBS."""
    cs = ctx.callers
    c = cs.caller("Dirk", "Dirk Daniel")
    restore = ctx.board.set_door_config(["InactivityTimeout 3"])
    try:
        exits = cs.exits(c)
        node, log = enter_door(ctx, c, "DOOR")
        code = cs.door_exit(c, exits, 30)
    finally:
        restore()
    expect(code == 4, f"Dirk: {ctx.board.package} recorded exit code {code} on inactivity, expected 4", c)
    check_block(log, session_block(cs.log_name("Dirk", "Dirk Daniel", "DOOR"), 1, "User keyboard inactivity time limit exceeded, exiting door"),
                "Dirk")
    cs.back_in_menu(c, 10, "the BBS's menu after the door hung up")
    expect(not c.closed, f"Dirk: {ctx.board.package} hung up when the door did", c)
    expect(b"Maximum user inactivity time has elapsed, please call again." in c.received,
           "Dirk: the caller never saw why the door ended", c)
    cs.log_off(c)


# ---- two nodes at once -----------------------------------------------------------------------

IDLE_NODES = 9  # ENiGMA½: connections at the login matrix, so that the callers get nodes 10 on


@under(*PACKAGES)
def two_callers(ctx):
    """Callers in the door at once on separate nodes, one through each door entry (ENiGMA½, from
    node 10 on: DOOR.SYS on node 10, DORINFO on node 11, which ENiGMA names DORINFOa.DEF and which
    holds no node number: the door takes it from -N {node}, and door32.sys on node 12;
    Synchronet: DOOR.SYS, DOOR32.SYS on its socket, CHAIN.TXT with -N): each node's log holds its
    own caller."""
    cs = ctx.callers
    idle_nodes = IDLE_NODES if ctx.package == "enigma" else 0
    idle = [cs.call(f"Idle{i}") for i in range(idle_nodes)]
    a = cs.caller("Erna", "Erna Ebert")
    c = cs.caller("Hilde", "Hilde Horn")
    b = cs.caller("Fritz", "Fritz Fuchs")
    logs = {n: DoorLog(ctx.board.door_log(n)) for n in range(1, ctx.board.nodes + 1)}
    entry_a, entry_b, entry_c = parallel_entries(ctx)
    node_a = cs.open_door(a, entry_a)
    node_c = cs.open_door(c, entry_c)
    node_b = cs.open_door(b, entry_b)
    expect(len({node_a, node_b, node_c}) == 3, f"the callers share nodes: {node_a}, {node_b}, {node_c}")
    if idle_nodes:
        expect((node_a, node_c) == (idle_nodes + 1, idle_nodes + 2),
               f"{entry_a} on node {node_a} and {entry_c} on node {node_c}, expected {idle_nodes + 1} "
               f"and {idle_nodes + 2}")
    for x in (a, b, c):
        read_joke(x, ctx.jokes)
    pids = ctx.board.door_pids()
    expect(len(pids) == 3, f"{len(pids)} door processes run, expected 3")
    another_joke(ctx, b, logs[node_b], ctx.jokes)
    another_joke(ctx, a, logs[node_a], ctx.jokes)
    another_joke(ctx, c, logs[node_c], ctx.jokes)
    a_screen = a.screen.text()
    another_joke(ctx, b, logs[node_b], ctx.jokes)
    a.quiet(0.3)
    expect(a.screen.text() == a_screen, "Erna: her screen changed while Fritz read a joke", a)
    leave_door(ctx, b, logs[node_b], cs.log_name("Fritz", "Fritz Fuchs", entry_b), 3)
    leave_door(ctx, a, logs[node_a], cs.log_name("Erna", "Erna Ebert", entry_a), 2)
    leave_door(ctx, c, logs[node_c], cs.log_name("Hilde", "Hilde Horn", entry_c), 2)
    for n, log in logs.items():
        if n not in (node_a, node_b, node_c):
            expect(not log.blocks(), f"node {n}'s log gained {log.blocks()}")
    for x in (a, b, c):
        cs.log_off(x)
    for x in idle:
        x.close()


# ---- the door at rest ------------------------------------------------------------------------

IDLE_SECONDS = 10
IDLE_CPU_LIMIT = 2.0  # per cent of one core; a door waiting in poll() uses about none


@under(*PACKAGES)
def idle_cpu(ctx):
    """The door's CPU while its caller sits at the end prompt for 10 s."""
    cs = ctx.callers
    c = cs.caller("Gerd", "Gerd Gross")
    node, log = enter_door(ctx, c, "DOOR")
    read_joke(c, ctx.jokes)
    c.quiet(0.5)
    pids = ctx.board.door_pids()
    expect(len(pids) == 1, f"Gerd: {len(pids)} door processes run, expected 1")
    door0, bbs0, t0 = cpu_seconds(pids[0]), cpu_seconds(ctx.board.process.pid), time.monotonic()
    c.settle(IDLE_SECONDS)
    door1, bbs1, t1 = cpu_seconds(pids[0]), cpu_seconds(ctx.board.process.pid), time.monotonic()
    door_pct = 100 * (door1 - door0) / (t1 - t0)
    bbs_pct = 100 * (bbs1 - bbs0) / (t1 - t0)
    ctx.report(f"idle at the end prompt for {t1 - t0:.1f} s: door {door_pct:.3f} % CPU "
               f"({1000 * (door1 - door0):.1f} ms), {ctx.board.package} {bbs_pct:.3f} %")
    expect(door_pct < IDLE_CPU_LIMIT, f"Gerd: the idle door used {door_pct:.2f} % CPU, "
           f"the bound is {IDLE_CPU_LIMIT} %")
    expect(at_end_prompt(c.screen) and PROMPT in c.screen.text(), "Gerd: the end prompt went away", c)
    leave_door(ctx, c, log, cs.log_name("Gerd", "Gerd Gross", "DOOR"), 1)
    cs.log_off(c)


# ---- a caller whose terminal is UTF-8 ----------------------------------------------------------

def utf8_keys(ctx):
    """A caller with a UTF-8 terminal under the README's entry (encoding cp437, no CallerCharset):
    the page as a CP437 terminal shows it (ENiGMA½ converts it), and a typed "ä" and "€", which
    ENiGMA½ passes on as UTF-8, one key each: one more joke each."""
    cs = ctx.callers
    c = cs.apply("Uwe", "Uwe Unger", utf8=True)
    node, log = enter_door(ctx, c, "DOOR")
    read_joke(c, ctx.jokes)
    another_joke(ctx, c, log, ctx.jokes, key="ä".encode("utf-8"))
    another_joke(ctx, c, log, ctx.jokes, key="€".encode("utf-8"))
    leave_door(ctx, c, log, "Uwe Unger", 3)
    cs.log_off(c)


SCENARIOS = {
    "new-caller": new_caller,
    "enter-cr-nul": keys_scenario("Bert", "Bert Brenner", ENTER["crnul"], ("pause", "end"),
                                  "Enter as CR NUL at a page pause and at the end prompt: one key each."),
    "enter-cr-lf": keys_scenario("Berta", "Berta Brenner", ENTER["crlf"], ("pause", "end"),
                                 "Enter as CR LF at a page pause and at the end prompt: one key each."),
    "arrow-page-pause": keys_scenario("Bruno", "Bruno Bauer", KEYS["down"], ("pause",),
                                      "The Down arrow at a page pause: one key, the joke's second page."),
    "arrow-end-prompt": keys_scenario("Bruno", "Bruno Bauer", KEYS["down"], ("end",),
                                      "The Down arrow at the end prompt: one key, not ESC: another joke."),
    "caller-hangs-up": caller_hangs_up,
    "door-hangs-up": door_hangs_up,
    "two-callers": two_callers,
    "idle-cpu": idle_cpu,
    "utf8-keys": utf8_keys,
    "web-page": web_page,
}
