// A door waiting for a key: CPU time (to the microsecond, from the scheduler's own account) and
// wake-ups while it sits at the end prompt, with its caller on `SerialDevice stdio` as Linux BBS
// packages run it. BENCH_SECONDS sets the idle time (default 60).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/pty_caller.hpp"

namespace {

// CPU time in nanoseconds (user + system, /proc/<pid>/schedstat) and voluntary context switches
// (wake-ups) of a process.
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

} // namespace

int main()
{
    const int seconds = std::getenv("BENCH_SECONDS") ? std::atoi(std::getenv("BENCH_SECONDS")) : 60;
    testing_door::TempDir dir;
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 90, "GR"));
    testing_door::write_jokes(dir, {{"Warten", "Auf eine Taste"}});
    testing_door::DoorProcess door;
    if (!door.start(ZANIBUSS_BIN, {dir.path}, dir.path))
        return 1;
    if (!door.tty.wait_for("[ESC]", 5000)) {
        std::puts("door did not reach the end prompt");
        return 1;
    }
    door.tty.pump(200);
    const Usage before = usage_of(door.pid);
    const auto start = std::chrono::steady_clock::now();
    door.tty.pump(seconds * 1000);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Usage after = usage_of(door.pid);
    door.tty.send("\x1b");
    door.wait_exit(5000);
    const double cpu_us = static_cast<double>(after.cpu_ns - before.cpu_ns) / 1000;
    const double per_second = (after.wakeups - before.wakeups) / elapsed;
    const bool ok = before.cpu_ns > 0 && cpu_us < 50'000 && per_second < 5;
    std::printf("idle wait %.1f s with the caller on stdio: CPU %.0f us in all, %.1f us a second (goal < 50,000 us "
                "in all); %.2f wake-ups a second (goal < 5)\n",
                elapsed, cpu_us, cpu_us / elapsed, per_second);
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
