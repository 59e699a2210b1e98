"""The test board under Synchronet: its configuration copied from the build's Synchronet tree and
changed as board-synchronet/ says, the door directory prepared as `make run` prepares it, started
and stopped, and what it and the door leave behind (the BBS's log, the door's logs and processes,
the drop files in the node directories).
"""

import os
import re
import shutil
import subprocess
import time

from board import HERE, Board, end_with_parent, fill, free_port

TEMPLATES = os.path.join(HERE, "board-synchronet")
NODES = 12
SYSOP = ("Sysop", "sysoppw12")


def ini_set(path, section, key, value):
    """Sets one key in one section of an ini file, the rest of the file kept."""
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    start = next(i for i, line in enumerate(lines) if line.strip().startswith("[" + section + "]"))
    end = next((i for i in range(start + 1, len(lines)) if lines[i].lstrip().startswith("[")), len(lines))
    pattern = re.compile(r"^\s*" + re.escape(key) + r"\s*[=:]", re.I)
    hit = next((i for i in range(start + 1, end) if pattern.match(lines[i])), None)
    new = f"\t{key} = {value}"
    if hit is None:
        lines.insert(start + 1, new)
    else:
        lines[hit] = new
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(lines))


class SynchronetBoard(Board):
    package = "Synchronet"
    nodes = NODES
    stop_seconds = 30  # it ends its nodes' sessions first

    def __init__(self, repo, build, sbbs):
        super().__init__(repo, build, None)
        self.sbbs = sbbs  # the built tree: BUILD/synchronet/sbbs
        self.run_dir = os.path.join(build, "bbs-board-synchronet")
        self.door_dir = os.path.join(self.run_dir, "door")
        self.door_utf8_dir = self.door_dir  # Synchronet converts for UTF-8 callers itself
        self.config_file = os.path.join(self.door_dir, "ZANIBUS!.CFG")
        self.ctrl = os.path.join(self.run_dir, "ctrl")
        self.log_path = os.path.join(self.run_dir, "sbbs-console.log")
        self.users = set()

    # ---- set-up -----------------------------------------------------------------------------

    def set_up(self):
        """A fresh board: Synchronet's stock configuration and texts, the programs menu, no
        users but the sysop, a new door directory. The programs stay in the build's tree."""
        shutil.rmtree(self.run_dir, ignore_errors=True)
        os.makedirs(self.run_dir)
        for d in ("ctrl", "text"):
            shutil.copytree(os.path.join(self.sbbs, d), os.path.join(self.run_dir, d), symlinks=True)
        os.symlink(os.path.join(self.sbbs, "exec"), os.path.join(self.run_dir, "exec"))
        os.makedirs(os.path.join(self.run_dir, "data", "user"))
        for n in range(1, NODES + 1):
            os.makedirs(os.path.join(self.run_dir, f"node{n}"))
            shutil.copy(os.path.join(self.sbbs, "node1", "node.ini"), os.path.join(self.run_dir, f"node{n}"))
        # The node directories: as many as the load scenario's callers.
        main = os.path.join(self.ctrl, "main.ini")
        with open(main, encoding="latin-1") as f:
            text = f.read()
        nodes = "".join(f"\t{n}=../node{n}/\n" for n in range(1, NODES + 1))
        text = re.sub(r"\[node_dir\]\n(?:\t[^\n]*\n)*", "[node_dir]\n" + nodes, text)
        with open(main, "w", encoding="latin-1") as f:
            f.write(text)
        subprocess.run([os.path.join(self.repo, "tools", "prepare-door-dir.sh"), self.build,
                        self.door_dir], cwd=self.repo, check=True, stdout=subprocess.DEVNULL)
        values = {"DOOR_BIN": self.door_bin, "DOOR_DIR": self.door_dir}
        with open(os.path.join(self.ctrl, "xtrn.ini"), "w", encoding="latin-1") as f:
            f.write(fill(os.path.join(TEMPLATES, "xtrn.ini.in"), values))
        self.add_user(SYSOP[0], SYSOP[1], level=90)

    def add_user(self, name, password, level=50):
        """A user with every field the logon would otherwise ask for."""
        if name in self.users:
            return
        r = subprocess.run([os.path.join(self.sbbs, "exec", "makeuser"), self.ctrl, name, "-P", password,
                            "-S", str(level), "-R", name, "-L", "Berlin", "-A", "Am Markt 2", "-Z", "10115",
                            "-T", "030-7654321", "-G", "F", "-B", "19920301", "-N", "caller@localhost"],
                           capture_output=True, env=dict(os.environ, SBBSCTRL=self.ctrl))
        if r.returncode not in (0, 2):  # 2: the user exists
            raise RuntimeError(f"makeuser {name} failed ({r.returncode}): {r.stdout!r} {r.stderr!r}")
        self.users.add(name)

    def _configure(self):
        self.port = free_port()
        values = {"PORT": str(self.port), "NODES": str(NODES)}
        with open(os.path.join(TEMPLATES, "settings.txt"), encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                m = re.match(r"(\S+) \[([^\]]+)\] (\S+) = (.*)$", line)
                value = m.group(4)
                for k, v in values.items():
                    value = value.replace("@" + k + "@", v)
                ini_set(os.path.join(self.ctrl, m.group(1)), m.group(2), m.group(3), value)

    # ---- running ----------------------------------------------------------------------------

    def _start_once(self, timeout):
        seen = len(self.log_lines())
        out = open(self.log_path, "ab")
        # Standard input not a terminal: sbbs reads no console keys and ends on SIGTERM.
        self.process = subprocess.Popen(
            [os.path.join(self.run_dir, "exec", "sbbs"), "nd"], cwd=self.run_dir,
            env=dict(os.environ, SBBSCTRL=self.ctrl), stdout=out, stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL, start_new_session=True, preexec_fn=end_with_parent)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            lines = self.log_lines()[seen:]
            if any("Terminal Server thread started" in line for line in lines):
                return True
            failed = [line for line in lines if "!ERROR" in line]
            if failed:
                self.stop()
                raise RuntimeError("Synchronet did not start: " + failed[0])
            if self.process.poll() is not None or any("binding Telnet Server socket" in line for line in lines):
                self.stop()
                return False
            time.sleep(0.1)
        raise RuntimeError(f"Synchronet does not listen on port {self.port} after {timeout} s")

    # ---- what the BBS shows -----------------------------------------------------------------

    def log_lines(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def door_exits(self):
        """The exit codes the board logged after each door, as (program code, exit code)."""
        found = []
        for line in self.log_lines():
            m = re.search(r"door (\w+) exit code (-?\d+)", line)
            if m:
                found.append((m.group(1), int(m.group(2)), line))
        return found

    def drop_file(self, node, name):
        return os.path.join(self.run_dir, f"node{node}", name)
