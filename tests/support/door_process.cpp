// The door as a process on ptys, for the session-end tests (door_process.hpp).
#include "support/door_process.hpp"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace door_process {

namespace {

using steady = std::chrono::steady_clock;

int ms_left(steady::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads what is there (waiting up to timeout_ms for the first bytes); false at end of file.
bool read_some(int fd, std::string& into, int timeout_ms)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0)
        return true;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0)
        return !(n == 0 || errno == EIO);
    into.append(buf, static_cast<std::size_t>(n));
    return true;
}

// Where the next erase-in-display (ESC [ n J) or alternate-screen exit (ESC [ ? 1049 l) starts
// at or after `from`; the end of the text when there is none.
std::size_t next_erase(std::string_view raw, std::size_t from)
{
    for (std::size_t at = raw.find("\x1b[", from); at != std::string_view::npos; at = raw.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < raw.size() && (std::isdigit(static_cast<unsigned char>(raw[end])) || raw[end] == '?'))
            ++end;
        if (end < raw.size() && (raw[end] == 'J' || raw.substr(at, 8) == "\x1b[?1049l"))
            return at;
    }
    return raw.size();
}

} // namespace

std::string alt(char letter) { return std::string("\x1b") + letter; }

DoorDir::DoorDir(std::string_view config_lines)
{
    char templ[] = "/tmp/zanibuss-end.XXXXXX";
    if (!::mkdtemp(templ))
        throw std::runtime_error("mkdtemp");
    path = templ;
    write("ZANIBUS!.CFG", config_lines);
    std::string src = path + "/.jokes.txt";
    write(".jokes.txt", "Der kurze Witz\nEine Zeile.\nNoch eine.\n%\n");
    std::string cmd = std::string("'") + JOKES_BIN + "' build '" + src + "' '" + path + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("joke database");
    std::filesystem::remove(src);
}

DoorDir::~DoorDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void DoorDir::write(std::string_view name, std::string_view content) const
{
    std::ofstream out(file(name), std::ios::binary);
    out << content;
}

std::string DoorDir::read(std::string_view name) const
{
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

CallerLine::CallerLine()
{
    fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0)
        throw std::runtime_error("pty");
    device = ::ptsname(fd);
}

CallerLine::~CallerLine()
{
    if (fd >= 0)
        ::close(fd);
}

void CallerLine::pump(int timeout_ms)
{
    if (fd < 0)
        return;
    std::size_t before = received.size();
    read_some(fd, received, timeout_ms);
    // The ANSI request, whole or split: answered with a cursor position report.
    std::size_t from = before >= 3 ? before - 3 : 0;
    for (std::size_t at = received.find("\x1b[6n", from); at != std::string::npos;
         at = received.find("\x1b[6n", at + 1))
        if (at + 4 > before && answer_queries)
            send("\x1b[1;1R");
}

bool CallerLine::wait_for(std::string_view text, int timeout_ms)
{
    auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
    while (received.find(text) == std::string::npos) {
        if (ms_left(deadline) == 0)
            return false;
        pump(std::min(ms_left(deadline), 50));
    }
    return true;
}

void CallerLine::send(std::string_view bytes)
{
    if (fd >= 0)
        (void)!::write(fd, bytes.data(), bytes.size());
}

void CallerLine::hang_up()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

Door::Door(const DoorDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
           CallerLine* line)
    : terminal(std::make_unique<testing_door::EmulatedTerminal>(true)), caller(line)
{
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (::openpty(&console, &console_slave, nullptr, nullptr, &ws) != 0)
        throw std::runtime_error("openpty");
    pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        ::close(console);
        if (::login_tty(console_slave) != 0)
            ::_exit(126);
        if (::chdir(dir.path.c_str()) != 0)
            ::_exit(126);
        for (const char* var : {"TASK", "RA", "QUICK", "PCB", "BBS", "COMSPEC"})
            ::unsetenv(var);
        ::setenv("TERM", "xterm", 1);
        for (const auto& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(ZANIBUSS_BIN)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ZANIBUSS_BIN, argv.data());
        ::_exit(127);
    }
}

Door::~Door()
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (console >= 0)
        ::close(console);
    if (console_slave >= 0)
        ::close(console_slave);
}

void Door::pump(int timeout_ms)
{
    std::string raw;
    if (console >= 0 && !read_some(console, raw, timeout_ms)) {
        ::close(console);
        console = -1;
    }
    if (caller)
        caller->pump(0);
    // The screen is taken down before every erase of the display and before the terminal leaves
    // its alternate screen, so that a box drawn just before the end is not missed.
    std::size_t from = 0;
    while (from < raw.size()) {
        std::size_t cut = next_erase(raw, from + 1);
        terminal->feed(std::string_view(raw).substr(from, cut - from));
        for (int row = 1; row <= 25; ++row)
            shown += terminal->row_text(row) + "\n";
        from = cut;
    }
}

bool Door::wait_for(std::string_view text, int timeout_ms)
{
    auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
    while (shown.find(text) == std::string::npos) {
        if (ms_left(deadline) == 0 || console < 0)
            return false;
        pump(std::min(ms_left(deadline), 50));
    }
    return true;
}

void Door::type(std::string_view bytes)
{
    if (console >= 0)
        (void)!::write(console, bytes.data(), bytes.size());
}

int Door::wait_exit(int timeout_ms)
{
    auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            pid = -1;
            // What the door drew last is still in the pty: read it to the end.
            for (std::size_t before = ~std::size_t{0}; console >= 0 && shown.size() != before;) {
                before = shown.size();
                pump(100);
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (ms_left(deadline) == 0)
            return -1;
        pump(20);
    }
}

} // namespace door_process
