// The pty helpers for the door's process tests.
#include "support/pty_caller.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include "joke_files/joke_database.hpp"

namespace testing_door {

namespace {

std::int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void put_le(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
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

void write_jokes(const TempDir& dir, const std::vector<std::vector<std::string>>& jokes)
{
    std::string data, index;
    for (const auto& joke : jokes) {
        put_le(index, static_cast<std::uint32_t>(data.size()), 4);
        put_le(index, static_cast<std::uint32_t>(joke.size()), 2);
        for (const std::string& line : joke) {
            for (char c : line)
                data += static_cast<char>(static_cast<std::uint8_t>(c) + joke_files::joke_byte_offset);
            data += '\n';
        }
    }
    dir.write(joke_files::joke_data_file_name, data);
    dir.write(joke_files::joke_index_file_name, index);
}

std::string door_sys(std::string_view user, int node, int speed, int minutes, std::string_view graphics)
{
    std::vector<std::string> l(52, "");
    l[0] = "COM1:";
    l[1] = std::to_string(speed);
    l[2] = "8";
    l[3] = std::to_string(node);
    l[4] = std::to_string(speed);
    l[5] = l[6] = l[7] = l[8] = "Y";
    l[9] = std::string(user);
    l[10] = "Berlin, Germany";
    l[11] = l[12] = "030 555-0100";
    l[13] = "SECRET";
    l[14] = "100";
    l[15] = "12";
    l[16] = "12/20/26";
    l[17] = std::to_string(minutes * 60);
    l[18] = std::to_string(minutes);
    l[19] = std::string(graphics);
    l[20] = "24";
    l[21] = "N";
    l[22] = "1,2,3";
    l[23] = "1";
    l[24] = "12/31/99";
    l[25] = "7";
    l[26] = "Z";
    for (int i = 27; i < 52; ++i)
        l[i] = "0";
    l[34] = "Sysop";
    l[35] = std::string(user);
    l[36] = "00:00";
    std::string out;
    for (auto& s : l)
        out += s + "\r\n";
    return out;
}

void PtyEnd::pump(int ms) { pump_until(ms, false); }

bool PtyEnd::pump_some(int ms) { return pump_until(ms, true); }

bool PtyEnd::pump_until(int ms, bool first_bytes)
{
    const std::int64_t deadline = now_ms() + ms;
    bool got = false;
    for (;;) {
        int left = static_cast<int>(deadline - now_ms());
        if (closed || fd < 0)
            return got;
        pollfd p{fd, POLLIN, 0};
        // Once bytes came, only what is already there is read before a first-bytes pump returns.
        int r = ::poll(&p, 1, got && first_bytes ? 0 : left > 0 ? left : 0);
        if (r > 0) {
            char buf[4096];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                seen.append(buf, static_cast<std::size_t>(n));
                if (terminal) {
                    terminal->feed(std::string_view(buf, static_cast<std::size_t>(n)));
                    std::string answers = terminal->take_answers();
                    if (answer_cursor_query && !answers.empty()) {
                        send(answers);
                        ++answers_sent;
                    }
                }
                got = true;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                closed = true;
                return got;
            }
            // Requests, looked at once each, answered like a terminal would.
            std::size_t at;
            while ((at = seen.find("\x1b[6n", scanned)) != std::string::npos) {
                scanned = at + 4;
                ++queries_seen;
                if (answer_cursor_query && !terminal)
                    send("\x1b[1;1R");
            }
            if (seen.size() > 3)
                scanned = std::max(scanned, seen.size() - 3);
            continue;
        }
        if (left <= 0 || (got && first_bytes))
            return got;
    }
}

void PtyEnd::emulate(Decoding decoding, int rows, int cols)
{
    terminal = std::make_shared<EmulatedTerminal>(decoding, rows, cols);
}

bool PtyEnd::wait_for(std::string_view text, int timeout_ms, std::size_t from)
{
    const std::int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        if (seen.find(text, from) != std::string::npos)
            return true;
        int left = static_cast<int>(deadline - now_ms());
        if (left <= 0 || closed)
            return seen.find(text, from) != std::string::npos;
        // Back as soon as bytes came: the text is seen when it arrives, not at the end of a step.
        pump_some(left);
    }
}

void PtyEnd::send(std::string_view bytes)
{
    if (fd >= 0)
        (void)!::write(fd, bytes.data(), bytes.size());
}

void PtyEnd::close_end()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    closed = true;
}

PtyPair::PtyPair()
{
    int m = -1, s = -1;
    char name[256] = {};
    if (::openpty(&m, &s, name, nullptr, nullptr) == 0) {
        master.fd = m;
        slave_fd = s;
        slave_path = name;
        termios t{};
        ::tcgetattr(s, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(s, TCSANOW, &t);
    }
}

PtyPair::~PtyPair()
{
    master.close_end();
    if (slave_fd >= 0)
        ::close(slave_fd);
}

bool DoorProcess::start(const std::string& program, const std::vector<std::string>& args,
                        const std::string& dir, const std::vector<std::string>& env, int rows, int cols)
{
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
        return false;
    pid = ::fork();
    if (pid < 0) {
        ::close(master);
        ::close(slave);
        return false;
    }
    if (pid == 0) {
        ::close(master);
        if (::login_tty(slave) != 0)
            ::_exit(126);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        // Nothing of the test's own (another pty's master above all) leaks into the door.
        for (int fd = 3; fd < 1024; ++fd)
            if (std::find(inherited.begin(), inherited.end(), fd) == inherited.end())
                ::close(fd);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::unsetenv("TASK");
        for (const char* v : {"RA", "QUICK", "PCB", "BBS", "LC_ALL", "COMSPEC"})
            ::unsetenv(v);
        for (const std::string& e : env)
            ::putenv(::strdup(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    if (hold_tty)
        tty_slave_ = slave;
    else
        ::close(slave);
    tty.fd = master;
    rows_ = rows;
    if (watch_screens)
        terminal_ = std::make_unique<EmulatedTerminal>(true, rows, cols);
    return true;
}

void DoorProcess::feed_screens()
{
    if (!terminal_)
        return;
    const std::string_view raw = std::string_view(tty.seen).substr(fed_);
    fed_ = tty.seen.size();
    // The screen is taken down before every erase of the display and before the terminal leaves
    // its alternate screen, so that a box drawn just before the end is not missed.
    std::size_t from = 0;
    while (from < raw.size()) {
        std::size_t cut = next_erase(raw, from + 1);
        terminal_->feed(raw.substr(from, cut - from));
        for (int row = 1; row <= rows_; ++row)
            shown += terminal_->row_text(row) + "\n";
        from = cut;
    }
}

void DoorProcess::pump(int ms)
{
    tty.pump(ms);
    if (line)
        line->pump(0);
    feed_screens();
}

bool DoorProcess::wait_shown(std::string_view text, int timeout_ms)
{
    const std::int64_t deadline = now_ms() + timeout_ms;
    while (shown.find(text) == std::string::npos) {
        int left = static_cast<int>(deadline - now_ms());
        if (left <= 0 || tty.closed)
            return false;
        pump(std::min(left, 50));
    }
    return true;
}

void DoorProcess::resize(int rows, int cols)
{
    feed_screens();
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(tty.fd, TIOCSWINSZ, &ws);
    rows_ = rows;
    if (terminal_)
        terminal_->resize(rows, cols);
}

bool DoorProcess::wait_exit(int timeout_ms)
{
    const std::int64_t deadline = now_ms() + timeout_ms;
    while (!exited) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exited = true;
            exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pump(50); // what was still on its way
            break;
        }
        if (now_ms() >= deadline)
            return false;
        pump(10);
    }
    return true;
}

DoorProcess::~DoorProcess()
{
    if (pid > 0 && !exited) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    tty.close_end();
    if (tty_slave_ >= 0)
        ::close(tty_slave_);
}

} // namespace testing_door
