#!/usr/bin/env python3
"""Runs the door under ENiGMA½: sets up a fresh board, starts the BBS, plays the scenarios named
on the command line (all by default) with scripted telnet callers, and stops everything it
started, also when a scenario fails or the run is interrupted.

Usage: run.py [--build DIR] [--enigma DIR] [--list] [SCENARIO ...]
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
from scenarios import SCENARIOS  # noqa: E402
from terminal_scenarios import SCENARIOS as TERMINAL_SCENARIOS  # noqa: E402

SCENARIOS = {**SCENARIOS, **TERMINAL_SCENARIOS}


class Context:
    def __init__(self, board, tool):
        self.board = board
        self.callers = Callers(board)
        self.jokes = read_jokes(tool, board.door_dir)
        self.long_dir = os.path.join(board.run_dir, "long-jokes")
        self.long = long_jokes(tool, self.long_dir)
        self.notes = []

    def report(self, text):
        self.notes.append(text)
        print("    " + text, flush=True)


def interrupt(signum, frame):
    raise KeyboardInterrupt()


def main():
    parser = argparse.ArgumentParser(description="The door under ENiGMA½, called over telnet.")
    parser.add_argument("--build", default="build", help="the build folder (bin/zanibuss), build by default")
    parser.add_argument("--enigma", help="the installed enigma-bbs folder, BUILD/enigma/enigma-bbs by default")
    parser.add_argument("--list", action="store_true", help="list the scenarios and stop")
    parser.add_argument("scenarios", nargs="*", help="scenarios to run (default: all)")
    args = parser.parse_args()
    if args.list:
        for name, run in SCENARIOS.items():
            print(f"{name:18} {' '.join((run.__doc__ or '').split())}")
        return 0
    unknown = [n for n in args.scenarios if n not in SCENARIOS]
    if unknown:
        print("Unknown scenario: " + ", ".join(unknown) + " (see --list)")
        return 2
    chosen = args.scenarios or list(SCENARIOS)

    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.abspath(args.build)
    enigma = os.path.abspath(args.enigma or os.path.join(build, "enigma", "enigma-bbs"))
    board = Board(repo, build, enigma)
    # SIGTERM and SIGHUP stop the run as Ctrl-C does, so that the board is always taken down.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, interrupt)
    started = time.monotonic()
    results = []
    try:
        board.set_up()
        board.start()
        listening = board.listening()
        print(f"ENiGMA½ listening on {listening} (started in {time.monotonic() - started:.1f} s)", flush=True)
        if sorted(listening) != sorted([("127.0.0.1", board.port), ("127.0.0.1", board.ws_port)]):
            print(f"FAIL the board listens on more than telnet at 127.0.0.1:{board.port} "
                  f"and WebSocket at 127.0.0.1:{board.ws_port}")
            return 1
        ctx = Context(board, os.path.join(build, "bin", "zanibus-jokes"))
        for name in chosen:
            t0 = time.monotonic()
            try:
                SCENARIOS[name](ctx)
                results.append((name, True))
                print(f"PASS {name} ({time.monotonic() - t0:.1f} s)", flush=True)
            except AssertionError as e:
                results.append((name, False))
                print(f"FAIL {name} ({time.monotonic() - t0:.1f} s): {e}", flush=True)
            except Exception:
                results.append((name, False))
                print(f"FAIL {name}: {traceback.format_exc()}", flush=True)
    except KeyboardInterrupt:
        print("Interrupted")
        return 130
    finally:
        left = board.stop()
        if left:
            print(f"FAIL door processes were left running and have been killed: {left}")
            results.append(("processes", False))
    failed = [n for n, ok in results if not ok]
    print(f"{len(results) - len(failed)} of {len(results)} scenarios passed in "
          f"{time.monotonic() - started:.1f} s" + (": failed " + ", ".join(failed) if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
