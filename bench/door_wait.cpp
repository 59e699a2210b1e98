// A door waiting for a key at the end prompt, with its caller on `SerialDevice stdio` as Linux BBS
// packages run it, beside the idle anchor (bench/anchor.hpp: a program that waits for a key and
// wakes once a second, as the door's checks must) on a pty of its own, over the same seconds:
// the wake-ups (voluntary context switches), the CPU time (to the nanosecond, from the
// scheduler's own account) and, traced afterwards, the system calls per wake-up.
//
//   BENCH_SECONDS sets the idle time measured (default 20); the traces take 12 s more.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/anchor.hpp"
#include "support/pty_caller.hpp"

extern char** environ;

namespace {

constexpr double wakeups_over_anchor = 0.25; // a second a wake-up more every four seconds at most
constexpr double cpu_over_anchor_us = 30;    // microseconds a second beyond the anchor's
constexpr double calls_per_wakeup = 1.1;     // the wait itself, and now and then one more
constexpr int trace_seconds = 6;

struct Usage {
    long long cpu_ns = 0;
    long wakeups = 0;
};

Usage usage_of(pid_t pid)
{
    Usage u;
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    schedstat >> u.cpu_ns;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            u.wakeups = std::atol(line.c_str() + 24);
    return u;
}

struct Traced {
    bool done = false;
    long calls = 0;
    long waits = 0; // calls that can sleep: a poll with a time, a sleep
};

// The system calls of a process over `seconds`, through strace; done is false when it cannot
// be traced here.
Traced trace(pid_t pid, const testing_door::TempDir& dir, const std::string& name, int seconds,
             testing_door::DoorProcess& keep_pumped)
{
    Traced t;
    const std::string out = dir.file(name + ".trace");
    const std::string pid_text = std::to_string(pid);
    const char* argv[] = {"strace", "-qq", "-p", pid_text.c_str(), "-o", out.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t tracer = -1;
    const int spawned = posix_spawnp(&tracer, "strace", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return t;
    keep_pumped.tty.pump(seconds * 1000);
    ::kill(tracer, SIGINT);
    int status = 0;
    ::waitpid(tracer, &status, 0);
    std::ifstream in(out);
    std::string line;
    bool attached = false;
    while (std::getline(in, line)) {
        attached = true;
        // The wait that the attach interrupted comes back as a restart: not a call of its own.
        if (line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0 || line.empty() ||
            line.rfind("restart_syscall(", 0) == 0)
            continue;
        ++t.calls;
        const bool poll = line.rfind("poll(", 0) == 0 || line.rfind("ppoll(", 0) == 0;
        const bool sleeps = line.rfind("clock_nanosleep(", 0) == 0 || line.rfind("nanosleep(", 0) == 0;
        if (sleeps || (poll && line.find(", 0)") == std::string::npos && line.find("tv_nsec=0}") == std::string::npos))
            ++t.waits;
    }
    t.done = attached && t.waits > 0;
    return t;
}

} // namespace

int main()
{
    const int seconds = std::getenv("BENCH_SECONDS") ? std::atoi(std::getenv("BENCH_SECONDS")) : 20;
    testing_door::TempDir dir;
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 90, "GR"));
    testing_door::write_jokes(dir, {{"Warten", "Auf eine Taste"}});
    testing_door::DoorProcess door, anchor;
    if (!door.start(bench::door_program(), {dir.path}, dir.path) || !anchor.start(ANCHOR_BIN, {"--idle"}, dir.path))
        return 1;
    if (!door.tty.wait_for("[ESC]", 5000)) {
        std::puts("door did not reach the end prompt");
        return 1;
    }
    door.tty.pump(1200);
    // Both measured over the same seconds, so that the machine's load meets them alike.
    const Usage door_before = usage_of(door.pid), anchor_before = usage_of(anchor.pid);
    const auto start = std::chrono::steady_clock::now();
    door.tty.pump(seconds * 1000);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Usage door_after = usage_of(door.pid), anchor_after = usage_of(anchor.pid);
    const Traced door_calls = trace(door.pid, dir, "door", trace_seconds, door);
    const Traced anchor_calls = trace(anchor.pid, dir, "anchor", trace_seconds, door);
    door.tty.send("\x1b");
    anchor.tty.send("\x1b");
    door.wait_exit(5000);
    anchor.wait_exit(5000);

    auto per_second = [&](const Usage& a, const Usage& b) { return (b.wakeups - a.wakeups) / elapsed; };
    auto cpu_us = [&](const Usage& a, const Usage& b) { return static_cast<double>(b.cpu_ns - a.cpu_ns) / 1000 / elapsed; };
    const double door_wakeups = per_second(door_before, door_after);
    const double anchor_wakeups = per_second(anchor_before, anchor_after);
    const double door_cpu = cpu_us(door_before, door_after), anchor_cpu = cpu_us(anchor_before, anchor_after);
    bool ok = door_before.cpu_ns > 0 && anchor_before.cpu_ns > 0;
    auto judge = [&](bool met) {
        ok = ok && met;
        return met ? "" : "   MISSED";
    };
    std::printf("idle wait, %.1f s with the caller on stdio, beside the anchor over the same seconds:\n", elapsed);
    std::printf("  wake-ups a second: door %.2f, anchor %.2f (goal: at most %.2f more)%s\n", door_wakeups,
                anchor_wakeups, wakeups_over_anchor, judge(door_wakeups <= anchor_wakeups + wakeups_over_anchor));
    std::printf("  CPU a second: door %.1f us, anchor %.1f us (goal: at most %.0f us more); door %.1f us a wake-up%s\n",
                door_cpu, anchor_cpu, cpu_over_anchor_us, door_cpu / std::max(door_wakeups, 0.01),
                judge(door_cpu <= anchor_cpu + cpu_over_anchor_us));
    if (door_calls.done && anchor_calls.done) {
        const double door_per = static_cast<double>(door_calls.calls) / static_cast<double>(door_calls.waits);
        const double anchor_per = static_cast<double>(anchor_calls.calls) / static_cast<double>(anchor_calls.waits);
        std::printf("  system calls a wake-up, %d s traced: door %.2f (%ld calls), anchor %.2f (goal: at most %.1f)%s\n",
                    trace_seconds, door_per, door_calls.calls, anchor_per, calls_per_wakeup, judge(door_per <= calls_per_wakeup));
    } else {
        std::printf("  system calls not counted: strace cannot trace here\n");
    }
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
