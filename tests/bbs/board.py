"""The test board: ENiGMA½ configured from the templates in board/, with the door directory
prepared as `make run` prepares it, started and stopped, and what it and the door leave behind
(ENiGMA's log, the door's logs, the door's processes) read for the scenarios.
"""

import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def end_with_parent():
    """In the BBS's process: a SIGTERM when the test run itself dies, however it dies."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fill(template, values):
    with open(template, encoding="utf-8") as f:
        text = f.read()
    for key, value in values.items():
        text = text.replace("@" + key + "@", value)
    return text


class Board:
    package = "ENiGMA½"
    nodes = 12  # the nodes whose logs the scenarios watch

    def __init__(self, repo, build, enigma):
        self.repo = repo
        self.build = build
        self.enigma = enigma
        self.run_dir = os.path.join(build, "bbs-board")
        self.door_dir = os.path.join(self.run_dir, "door")
        self.door_utf8_dir = os.path.join(self.run_dir, "door-utf8")  # CallerCharset UTF-8
        self.door_bin = os.path.join(build, "bin", "zanibuss")
        self.config_file = os.path.join(self.door_dir, "ZANIBUS!.CFG")
        self.log_path = os.path.join(self.run_dir, "logs", "enigma-bbs.log")
        self.port = None
        self.ws_port = None
        self.process = None

    # ---- set-up -----------------------------------------------------------------------------

    def set_up(self):
        """A fresh board: no users, no logs, a new door directory."""
        shutil.rmtree(self.run_dir, ignore_errors=True)
        for d in ("config/menus", "config/security", "logs", "db/mods", "drop", "mail/email"):
            os.makedirs(os.path.join(self.run_dir, d))
        subprocess.run([os.path.join(self.repo, "tools", "prepare-door-dir.sh"), self.build,
                        self.door_dir], cwd=self.repo, check=True, stdout=subprocess.DEVNULL)
        with open(self.config_file, "ab") as f:
            f.write(b"\r\nSerialDevice stdio\r\n")
        shutil.copytree(self.door_dir, self.door_utf8_dir)
        with open(os.path.join(self.door_utf8_dir, "ZANIBUS!.CFG"), "ab") as f:
            f.write(b"CallerCharset UTF-8\r\n")
        shutil.copy(os.path.join(HERE, "board", "achievements.hjson"), os.path.join(self.run_dir, "config"))

    def _configure(self):
        """The board's configuration and menus from the templates, telnet and WebSocket at free ports."""
        self.port = free_port()
        self.ws_port = free_port()
        values = {"RUN": self.run_dir, "PORT": str(self.port), "WS_PORT": str(self.ws_port),
                  "DOOR_BIN": self.door_bin, "DOOR_DIR": self.door_dir, "DOOR_UTF8_DIR": self.door_utf8_dir}
        with open(os.path.join(self.run_dir, "config", "config.hjson"), "w", encoding="utf-8") as f:
            f.write(fill(os.path.join(HERE, "board", "config.hjson.in"), values))
        with open(os.path.join(self.run_dir, "config", "menus", "zanibuss_board.hjson"), "w",
                  encoding="utf-8") as f:
            f.write(fill(os.path.join(HERE, "board", "menu.hjson.in"), values))

    # ---- running ----------------------------------------------------------------------------

    def start(self, timeout=90, attempts=3):
        """Starts the BBS; a port that another program took meanwhile is replaced by a new one."""
        for _ in range(attempts):
            self._configure()
            if self._start_once(timeout):
                return
            self.stop()
        raise RuntimeError(f"ENiGMA½ found no free port in {attempts} attempts")

    def _start_once(self, timeout):
        out = open(os.path.join(self.run_dir, "logs", "stdout.txt"), "ab")
        seen = len(self.log())
        self.process = subprocess.Popen(
            ["node", "main.js", "--config", os.path.join(self.run_dir, "config") + "/"],
            cwd=self.enigma, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=end_with_parent)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.process.poll() is not None:
                raise RuntimeError("ENiGMA½ ended at start-up; see " + out.name)
            listening = {e.get("port") for e in self.log()[seen:] if e.get("msg") == "Listening for connections"}
            if {self.port, self.ws_port} <= listening:
                return True
            if any(str(e.get("msg", "")).endswith("server error") for e in self.log()[seen:]):
                return False
            time.sleep(0.2)
        raise RuntimeError(f"ENiGMA½ does not listen on port {self.port} after {timeout} s")

    stop_seconds = 10  # how long the BBS may take to end after SIGTERM

    def stop(self):
        """Ends the BBS and any door process it left; returns the door processes that were left."""
        if self.process and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(self.stop_seconds)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(5)
            except ProcessLookupError:
                pass
        left = self.door_pids()
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        return left

    # ---- what the BBS shows -----------------------------------------------------------------

    def log(self):
        """ENiGMA's log entries (JSON lines)."""
        entries = []
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    try:
                        entries.append(json.loads(line))
                    except ValueError:
                        pass
        except FileNotFoundError:
            pass
        return entries

    def entries(self, msg, username=None):
        """The log entries whose text starts with msg, of one user or of all."""
        return [e for e in self.log() if str(e.get("msg", "")).startswith(msg) and
                (username is None or e.get("username") == username)]

    def listening(self):
        """The TCP sockets that the BBS process listens on, as (address, port)."""
        inodes = set()
        fd_dir = f"/proc/{self.process.pid}/fd"
        for fd in os.listdir(fd_dir):
            try:
                target = os.readlink(os.path.join(fd_dir, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
        found = []
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            with open(table) as f:
                next(f)
                for line in f:
                    parts = line.split()
                    if parts[3] == "0A" and parts[9] in inodes:
                        address, port = parts[1].split(":")
                        found.append((address_text(address), int(port, 16)))
        return found

    # ---- the door ---------------------------------------------------------------------------

    def door_pids(self):
        """The door processes running in the board's door directory."""
        pids = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/stat") as f:
                    stat = f.read()
                if "(zanibuss)" not in stat or stat.rsplit(")", 1)[1].split()[0] == "Z":
                    continue
                if os.readlink(f"/proc/{name}/cwd") in (self.door_dir, self.door_utf8_dir):
                    pids.append(int(name))
            except OSError:
                continue
        return pids

    def door_log(self, node, directory=None):
        return os.path.join(directory or self.door_dir, f"ZANIBUS{node}.LOG")

    def set_door_config(self, extra_lines):
        """Adds lines to the door's configuration; returns a function that takes them away."""
        with open(self.config_file, "rb") as f:
            original = f.read()
        with open(self.config_file, "ab") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in extra_lines))

        def restore():
            with open(self.config_file, "wb") as f:
                f.write(original)
        return restore

    def swap_jokes(self, source_dir):
        """Puts the joke database of source_dir in place; returns a function that undoes it."""
        names = ("zanibus!.idx", "zanibus!.dat")
        saved = os.path.join(self.run_dir, "jokes-saved")
        os.makedirs(saved, exist_ok=True)
        # Both door directories (the entry for UTF-8 callers has its own) get the same jokes.
        dirs = [d for d in (self.door_dir, self.door_utf8_dir) if os.path.isdir(d)]
        for n in names:
            shutil.copy(os.path.join(self.door_dir, n), os.path.join(saved, n))
            for d in dirs:
                shutil.copy(os.path.join(source_dir, n), os.path.join(d, n))

        def restore():
            for n in names:
                for d in dirs:
                    shutil.copy(os.path.join(saved, n), os.path.join(d, n))
        return restore


def address_text(hex_address):
    if len(hex_address) == 8:
        return socket.inet_ntop(socket.AF_INET, bytes.fromhex(hex_address)[::-1])
    raw = bytes.fromhex(hex_address)
    return socket.inet_ntop(socket.AF_INET6, b"".join(raw[i:i + 4][::-1] for i in range(0, 16, 4)))


def cpu_seconds(pid):
    """The CPU time a process has used so far: to the nanosecond where the kernel keeps
    scheduler statistics, else user and system time in clock ticks."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class DoorLog:
    """The blocks a door's log gains from the moment it is marked."""

    def __init__(self, path):
        self.path = path
        self.offset = os.path.getsize(path) if os.path.exists(path) else 0

    def text(self):
        if not os.path.exists(self.path):
            return ""
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            return f.read().decode("cp437")

    def blocks(self):
        """Each new session as its list of entry texts, time stamps taken off."""
        blocks = []
        for line in self.text().split("\r\n"):
            if line.startswith("----------  "):
                blocks.append([])
            elif line.startswith(">") and blocks:
                blocks[-1].append(line[12:])
        return blocks

    def count(self, entry):
        return sum(b.count(entry) for b in self.blocks())
