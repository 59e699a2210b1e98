// Signals during a session: SIGHUP is the caller hanging up, SIGTERM and SIGINT ask the door to
// give the caller back to the BBS. The handlers only note the signal; the background pass ends
// the session through the ordinary shutdown, so the drop file is written back and the log closed.
#pragma once

namespace kit {

enum class EndReason;

// Installs the noting handlers (once per run; again after a shell has run).
void install_session_signals();
// The end a noted signal asks for; false when none is pending. Clears it.
bool take_pending_signal(EndReason& reason);
// True when a signal is waiting to be acted on.
bool signal_pending();
// Notes a signal as the handler would (tests).
void note_signal(int signal_number);

// While a shell runs on the local console, Ctrl+C and Ctrl+\ belong to it, not to the door.
struct ShellSignalGuard {
    ShellSignalGuard();
    ~ShellSignalGuard();
    ShellSignalGuard(const ShellSignalGuard&) = delete;
    ShellSignalGuard& operator=(const ShellSignalGuard&) = delete;
};

} // namespace kit
