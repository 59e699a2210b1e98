// The signal handlers and the self-pipe that turns the session's signals into events.
#include "platform/signals.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

#include "platform/terminal.hpp"

namespace kit::platform {

namespace {

volatile sig_atomic_t listening = 0;         // SIGHUP, SIGTERM, SIGINT are events
volatile sig_atomic_t hang_up_is_event = 0;  // SIGHUP is an event even before that
volatile sig_atomic_t hang_up_noted = 0;
volatile sig_atomic_t end_noted = 0;
volatile sig_atomic_t keyboard_ignored = 0;  // a program on the terminal owns SIGINT, SIGQUIT
int wake_read = -1, wake_write = -1;         // the self-pipe, both ends non-blocking

constexpr int fatal_signals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int session_signals[] = {SIGHUP, SIGTERM, SIGINT};

void open_pipe()
{
    if (wake_read >= 0)
        return;
    int p[2];
    if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    wake_read = p[0];
    wake_write = p[1];
}

void die_of(int sig)
{
    restore_terminals();
    std::signal(sig, SIG_DFL);
    ::raise(sig); // blocked inside the handler: delivered as it returns
}

void note(int sig)
{
    if (sig == SIGHUP)
        hang_up_noted = 1;
    else
        end_noted = 1;
    if (wake_write >= 0) {
        const char byte = static_cast<char>(sig);
        (void)!::write(wake_write, &byte, 1); // a full pipe is awake already
    }
}

extern "C" void on_session_signal(int sig)
{
    const int saved_errno = errno;
    if (sig == SIGINT && keyboard_ignored) {
        errno = saved_errno;
        return;
    }
    if (listening || (sig == SIGHUP && hang_up_is_event))
        note(sig);
    else
        die_of(sig);
    errno = saved_errno;
}

extern "C" void on_fatal_signal(int sig)
{
    if (sig == SIGQUIT && keyboard_ignored)
        return;
    die_of(sig);
}

void set_action(int sig, void (*handler)(int))
{
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = handler;
    sa.sa_flags = 0; // no SA_RESTART: a wait under way wakes up
    ::sigaction(sig, &sa, nullptr);
}

} // namespace

void signals_install()
{
    open_pipe();
    for (int sig : fatal_signals)
        set_action(sig, on_fatal_signal);
    for (int sig : session_signals)
        set_action(sig, on_session_signal);
    set_action(SIGPIPE, SIG_IGN);
}

void signals_hang_up_is_event(bool on) { hang_up_is_event = on ? 1 : 0; }

void signals_listen()
{
    open_pipe();
    listening = 1;
}

int signals_fd() { return wake_read; }

namespace {

// The pipe only wakes the wait; the flags say what came. A flag is set before its byte is
// written and taken here before the pipe is emptied, so a byte in the pipe always has its flag
// set: with no flag there is nothing to read, and an idle wake-up costs no read.
void drain_pipe()
{
    char drain[64];
    while (wake_read >= 0 && ::read(wake_read, drain, sizeof drain) > 0) {
    }
}

} // namespace

SignalEvent signals_take()
{
    if (hang_up_noted) {
        hang_up_noted = 0;
        drain_pipe();
        return SignalEvent::hang_up;
    }
    if (end_noted) {
        end_noted = 0;
        drain_pipe();
        return SignalEvent::end_asked;
    }
    return SignalEvent::none;
}

bool signals_pending() { return hang_up_noted || end_noted; }

void signals_note(int signal_number)
{
    open_pipe();
    note(signal_number);
}

void signals_ignore_keyboard(bool on) { keyboard_ignored = on ? 1 : 0; }

void signals_reset_for_child()
{
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE})
        std::signal(sig, SIG_DFL);
}

} // namespace kit::platform
