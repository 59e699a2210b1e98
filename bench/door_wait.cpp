// A door waiting for a key: CPU time and wake-ups while it sits at the end prompt.
// BENCH_SECONDS sets the idle time (default 60).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>

#include "support/pty_caller.hpp"

namespace {

// CPU ticks (user + system) and voluntary context switches (wake-ups) of a process.
struct Usage {
    long ticks = 0;
    long wakeups = 0;
};

Usage usage_of(pid_t pid)
{
    Usage u;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::atol(f.c_str());
        if (i == 15) { stime = std::atol(f.c_str()); break; }
    }
    u.ticks = utime + stime;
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
    int seconds = std::getenv("BENCH_SECONDS") ? std::atoi(std::getenv("BENCH_SECONDS")) : 60;
    testing_door::TempDir dir;
    dir.write("ZANIBUS!.CFG", "");
    testing_door::write_jokes(dir, {{"Warten", "Auf eine Taste"}});
    testing_door::DoorProcess door;
    if (!door.start(ZANIBUSS_BIN, {}, dir.path))
        return 1;
    door.tty.pump(500);
    door.tty.send("\r"); // the name prompt
    if (!door.tty.wait_for("[ESC]", 5000)) {
        std::puts("door did not reach the end prompt");
        return 1;
    }
    door.tty.pump(200);
    Usage before = usage_of(door.pid);
    auto start = std::chrono::steady_clock::now();
    door.tty.pump(seconds * 1000);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Usage after = usage_of(door.pid);
    door.tty.send("\x1b");
    door.wait_exit(5000);
    double cpu_ms = (after.ticks - before.ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    double per_second = (after.wakeups - before.wakeups) / elapsed;
    std::printf("idle wait %.1f s: CPU %.1f ms in all (goal < 50 ms), %.2f wake-ups per second\n",
                elapsed, cpu_ms, per_second);
    return cpu_ms < 50 && per_second < 5 ? 0 : 1;
}
