// The session's signal handlers: they set a flag and nothing else; the background pass acts on it.
#include "door/kit/session/signals.hpp"

#include <csignal>
#include <initializer_list>

#include "door/kit/session/shutdown.hpp"

namespace kit {

namespace {

volatile std::sig_atomic_t hang_up_seen = 0;  // SIGHUP: the line or terminal went away
volatile std::sig_atomic_t end_asked = 0;     // SIGTERM, SIGINT: give the caller back

extern "C" void note_session_signal(int signal_number)
{
    if (signal_number == SIGHUP)
        hang_up_seen = 1;
    else
        end_asked = 1;
}

void set_action(int signal_number, void (*handler)(int), struct sigaction* old = nullptr)
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a waiting poll() wakes up and the pass runs at once
    sigaction(signal_number, &sa, old);
}

struct sigaction saved_int {}, saved_quit {};

} // namespace

void install_session_signals()
{
    for (int s : {SIGHUP, SIGTERM, SIGINT})
        set_action(s, note_session_signal);
}

bool signal_pending() { return hang_up_seen || end_asked; }

bool take_pending_signal(EndReason& reason)
{
    if (hang_up_seen) {
        hang_up_seen = 0;
        reason = EndReason::carrier_lost;
        return true;
    }
    if (end_asked) {
        end_asked = 0;
        reason = EndReason::return_to_bbs;
        return true;
    }
    return false;
}

void note_signal(int signal_number) { note_session_signal(signal_number); }

ShellSignalGuard::ShellSignalGuard()
{
    set_action(SIGINT, SIG_IGN, &saved_int);
    set_action(SIGQUIT, SIG_IGN, &saved_quit);
}

ShellSignalGuard::~ShellSignalGuard()
{
    sigaction(SIGINT, &saved_int, nullptr);
    sigaction(SIGQUIT, &saved_quit, nullptr);
}

} // namespace kit
