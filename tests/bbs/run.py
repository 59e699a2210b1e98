#!/usr/bin/env python3
"""Runs the door under the test BBS packages, one after the other: for each, sets up a fresh
board, starts the BBS, plays the scenarios named on the command line (all by default) that the
package allows with scripted telnet callers, and stops everything it started, also when a
scenario fails or the run is interrupted.

Usage: run.py [--build DIR] [--bbs enigma|synchronet|all] [--enigma DIR] [--synchronet DIR]
              [--list] [SCENARIO ...]
"""

import argparse
import os
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from board import Board  # noqa: E402
from callers import Callers, long_jokes, read_jokes  # noqa: E402
from scenarios import SCENARIOS, packages_of  # noqa: E402
from scenarios_load import SCENARIOS as LOAD_SCENARIOS  # noqa: E402
from scenarios_synchronet import SCENARIOS as SYNCHRONET_SCENARIOS  # noqa: E402
from synchronet_board import SynchronetBoard  # noqa: E402
from synchronet_callers import SynchronetCallers  # noqa: E402
from terminal_scenarios import SCENARIOS as TERMINAL_SCENARIOS  # noqa: E402

PACKAGE_NAMES = ("enigma", "synchronet")
SCENARIOS.update(SYNCHRONET_SCENARIOS)
SCENARIOS.update(LOAD_SCENARIOS)
SCENARIOS.update(TERMINAL_SCENARIOS)


class Context:
    def __init__(self, package, board, callers, tool):
        self.package = package
        self.board = board
        self.callers = callers
        self.tool = tool
        self.jokes = read_jokes(tool, board.door_dir)
        self.long_dir = os.path.join(board.run_dir, "long-jokes")
        self.long = long_jokes(tool, self.long_dir)
        self.notes = []

    def report(self, text):
        self.notes.append(text)
        print("    " + text, flush=True)


def interrupt(signum, frame):
    raise KeyboardInterrupt()


def make_board(package, repo, build, args):
    if package == "enigma":
        board = Board(repo, build, os.path.abspath(args.enigma or os.path.join(build, "enigma", "enigma-bbs")))
        return board, Callers(board)
    board = SynchronetBoard(repo, build,
                            os.path.abspath(args.synchronet or os.path.join(build, "synchronet", "sbbs")))
    return board, SynchronetCallers(board)


def run_package(package, chosen, repo, build, args):
    """The scenarios of one package; returns [(name, passed)]."""
    board, callers = make_board(package, repo, build, args)
    started = time.monotonic()
    results = []
    print(f"== {board.package}", flush=True)
    try:
        board.set_up()
        board.start()
        listening = board.listening()
        print(f"{board.package} listening on {listening} (started in {time.monotonic() - started:.1f} s)",
              flush=True)
        # Telnet, and ENiGMA½'s WebSocket for the web caller: nothing else, and on 127.0.0.1 only.
        expected = [("127.0.0.1", board.port)]
        if getattr(board, "ws_port", None):
            expected.append(("127.0.0.1", board.ws_port))
        if sorted(listening) != sorted(expected):
            print(f"FAIL {package}: the board listens on {listening}, not only on {expected}")
            return [(f"{package}/listening", False)]
        ctx = Context(package, board, callers, os.path.join(build, "bin", "zanibus-jokes"))
        for name in chosen:
            label = f"{package}/{name}"
            t0 = time.monotonic()
            try:
                SCENARIOS[name](ctx)
                results.append((label, True))
                print(f"PASS {label} ({time.monotonic() - t0:.1f} s)", flush=True)
            except AssertionError as e:
                results.append((label, False))
                print(f"FAIL {label} ({time.monotonic() - t0:.1f} s): {e}", flush=True)
            except Exception:
                results.append((label, False))
                print(f"FAIL {label}: {traceback.format_exc()}", flush=True)
    finally:
        left = board.stop()
        if left:
            print(f"FAIL {package}: door processes were left running and have been killed: {left}")
            results.append((f"{package}/processes", False))
    print(f"{board.package}: {sum(ok for _, ok in results)} of {len(results)} passed in "
          f"{time.monotonic() - started:.1f} s", flush=True)
    return results


def main():
    parser = argparse.ArgumentParser(description="The door under BBS packages, called over telnet.")
    parser.add_argument("--build", default="build", help="the build folder (bin/zanibuss), build by default")
    parser.add_argument("--bbs", default=os.environ.get("BBS") or "all", choices=PACKAGE_NAMES + ("all",),
                        help="the packages to run under (all by default, or $BBS)")
    parser.add_argument("--enigma", help="the installed enigma-bbs folder, BUILD/enigma/enigma-bbs by default")
    parser.add_argument("--synchronet", help="the built Synchronet tree, BUILD/synchronet/sbbs by default")
    parser.add_argument("--list", action="store_true", help="list the scenarios and stop")
    parser.add_argument("scenarios", nargs="*", help="scenarios to run (default: all)")
    args = parser.parse_args()
    if args.list:
        for name, run in SCENARIOS.items():
            print(f"{name:18} [{','.join(packages_of(run))}] {' '.join((run.__doc__ or '').split())}")
        return 0
    unknown = [n for n in args.scenarios if n not in SCENARIOS]
    if unknown:
        print("Unknown scenario: " + ", ".join(unknown) + " (see --list)")
        return 2
    packages = PACKAGE_NAMES if args.bbs == "all" else (args.bbs,)

    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.abspath(args.build)
    # SIGTERM and SIGHUP stop the run as Ctrl-C does, so that the board is always taken down.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, interrupt)
    started = time.monotonic()
    results = []
    try:
        for package in packages:
            chosen = [n for n in (args.scenarios or SCENARIOS) if package in packages_of(SCENARIOS[n])]
            if chosen:
                results += run_package(package, chosen, repo, build, args)
    except KeyboardInterrupt:
        print("Interrupted")
        return 130
    failed = [n for n, ok in results if not ok]
    print(f"{len(results) - len(failed)} of {len(results)} scenarios passed in "
          f"{time.monotonic() - started:.1f} s" + (": failed " + ", ".join(failed) if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
