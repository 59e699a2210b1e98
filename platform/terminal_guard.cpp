// The restore-on-every-exit registry of terminals and the signal handlers that use it.
#include "platform/terminal_guard.hpp"

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace kit::platform {

namespace {

struct Guarded {
    volatile sig_atomic_t used = 0; // slot holds a terminal
    int fd = -1;
    termios saved{};
    const char* reset = nullptr;    // written before the settings are put back
};

Guarded guarded[4];
volatile sig_atomic_t hang_up_flag = 0;
volatile sig_atomic_t hang_up_is_carrier = 0;
bool installed = false;

void on_fatal_signal(int sig)
{
    restore_terminals();
    std::signal(sig, SIG_DFL);
    ::raise(sig);
}

void on_hang_up(int sig)
{
    if (hang_up_is_carrier) {
        hang_up_flag = 1;
        return;
    }
    on_fatal_signal(sig);
}

} // namespace

void guard_terminal(int fd, const termios& saved, const char* reset)
{
    for (auto& g : guarded) {
        if (g.used && g.fd == fd)
            return; // the first saved state is the one to return to
    }
    for (auto& g : guarded) {
        if (!g.used) {
            g.fd = fd;
            g.saved = saved;
            g.reset = reset;
            g.used = 1;
            return;
        }
    }
}

void unguard_terminal(int fd)
{
    for (auto& g : guarded)
        if (g.used && g.fd == fd)
            g.used = 0;
}

void restore_terminals()
{
    for (auto& g : guarded) {
        if (!g.used)
            continue;
        g.used = 0;
        if (g.reset)
            (void)!::write(g.fd, g.reset, std::strlen(g.reset));
        ::tcsetattr(g.fd, TCSANOW, &g.saved);
    }
}

void install_signal_guards()
{
    if (installed)
        return;
    installed = true;
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(sig, &sa, nullptr);
    struct sigaction hup{};
    sigemptyset(&hup.sa_mask);
    hup.sa_handler = on_hang_up; // no SA_RESTART: the wait in poll() wakes up
    ::sigaction(SIGHUP, &hup, nullptr);
    struct sigaction pipe{};
    sigemptyset(&pipe.sa_mask);
    pipe.sa_handler = SIG_IGN; // a caller gone shows as EPIPE on write, not as death
    ::sigaction(SIGPIPE, &pipe, nullptr);
}

bool hang_up_seen() { return hang_up_flag != 0; }

void set_hang_up_is_carrier_loss(bool on) { hang_up_is_carrier = on ? 1 : 0; }

} // namespace kit::platform
