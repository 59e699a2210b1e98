// The anchor of the benchmarks (bench/anchor.hpp): "--replay FILE" sends a recorded session's
// pieces with the same waits between them, "--idle" waits for a key, waking once a second;
// "--run PROGRAM ARGS..." runs a program and tells its time and peak memory. Nothing else: no
// library beyond the C++ runtime, no files but the one it replays.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "bench/anchor.hpp"

extern char** environ;

namespace {

std::int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Raw mode on the terminal, as the door sets it: the caller's bytes come as they are typed.
void raw_terminal()
{
    termios t{};
    if (::tcgetattr(0, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(0, TCSANOW, &t);
    }
}

void write_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(1, bytes.data(), bytes.size());
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Reads until `until` has come (any byte when empty) or the time is up; false at the end of the
// line.
bool wait_for(const std::string& until, int timeout_ms)
{
    const std::int64_t deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    std::string got;
    for (;;) {
        const int left = deadline < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(deadline - now_ms(), 0));
        pollfd p{0, POLLIN, 0};
        const int r = ::poll(&p, 1, left);
        if (r == 0)
            return true;
        if (r < 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0)
            return false;
        got.append(buf, static_cast<std::size_t>(n));
        if (until.empty() || got.find(until) != std::string::npos)
            return true;
    }
}

int replay(const char* file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    raw_terminal();
    for (const bench::ReplayStep& s : bench::decode_replay(text.str())) {
        write_all(s.bytes);
        if (s.timeout_ms != 0 && !wait_for(s.until, s.timeout_ms))
            return 1;
    }
    return 0;
}

// Wakes once a second, as the door's background checks do, until a key comes.
int idle()
{
    raw_terminal();
    for (;;) {
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 1000) > 0)
            return 0;
    }
}

} // namespace

// Runs the anchor the arguments ask for; -1 when they ask for none.
int anchor_main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--replay") == 0)
        return replay(argv[2]);
    if (argc > 1 && std::strcmp(argv[1], "--idle") == 0)
        return idle();
    return -1;
}

// Runs a program (its output to /dev/null) and prints its time in nanoseconds and its peak
// resident memory in kB: a process's peak counts from the process it was started from, and this
// one is as small as a program gets.
int run(char** argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        return 1;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%lld %ld\n", static_cast<long long>(ns.count()), usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--run") == 0)
        return run(argv + 2);
    if (argc > 2 && std::strcmp(argv[1], "--replay") == 0)
        return replay(argv[2]);
    if (argc > 1 && std::strcmp(argv[1], "--idle") == 0)
        return idle();
    return 2;
}
