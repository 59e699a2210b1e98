// The registry of terminals whose modes the kit changed, and the mode changes themselves.
#include "platform/terminal.hpp"

#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace kit::platform {

namespace {

struct Remembered {
    volatile sig_atomic_t used = 0; // slot holds a terminal
    int fd = -1;
    termios saved{};
    const char* reset = nullptr;    // written before the mode is put back
};

Remembered remembered[8];

Remembered* find(int fd)
{
    for (auto& r : remembered)
        if (r.used && r.fd == fd)
            return &r;
    return nullptr;
}

// The first mode remembered is the one to go back to; false when every slot is taken.
bool remember(int fd, const termios& saved, const char* reset)
{
    if (find(fd))
        return true;
    for (auto& r : remembered) {
        if (!r.used) {
            r.fd = fd;
            r.saved = saved;
            r.reset = reset;
            r.used = 1;
            return true;
        }
    }
    return false;
}

void put_back(Remembered& r)
{
    r.used = 0;
    if (r.reset)
        (void)!::write(r.fd, r.reset, std::strlen(r.reset));
    ::tcsetattr(r.fd, TCSANOW, &r.saved);
}

speed_t speed_constant(std::uint32_t bps)
{
    struct Rate { std::uint32_t bps; speed_t code; };
    static constexpr Rate rates[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    };
    speed_t code = B300; // the fastest standard rate not above the line speed
    for (const Rate& r : rates)
        if (r.bps <= bps)
            code = r.code;
    return code;
}

} // namespace

bool terminal_make_raw(int fd, const RawLine& line)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0 || !remember(fd, t, nullptr))
        return false;
    ::cfmakeraw(&t);       // clears ECHO, ICANON, ISIG, IXON, ICRNL, OPOST, PARENB; sets CS8
    t.c_cflag |= CREAD;    // receiver on
    if (line.one_stop_bit)
        t.c_cflag &= ~CSTOPB;
    if (line.local_line)
        t.c_cflag |= CLOCAL;
    if (line.hang_up_on_close)
        t.c_cflag |= HUPCL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (line.speed != 0) {
        const speed_t code = speed_constant(line.speed);
        ::cfsetispeed(&t, code);
        ::cfsetospeed(&t, code);
    }
    ::tcsetattr(fd, TCSANOW, &t);
    return true;
}

bool terminal_guard(int fd, const char* reset)
{
    termios t{};
    return ::tcgetattr(fd, &t) == 0 && remember(fd, t, reset);
}

void terminal_restore(int fd)
{
    if (Remembered* r = find(fd)) {
        r->reset = nullptr; // the kit's own release: its library has already undone its modes
        put_back(*r);
    }
}

void terminal_forget(int fd)
{
    if (Remembered* r = find(fd))
        r->used = 0;
}

bool terminal_is_controlling(int fd) { return ::tcgetsid(fd) != -1; }

void restore_terminals()
{
    for (auto& r : remembered)
        if (r.used)
            put_back(r);
}

} // namespace kit::platform
