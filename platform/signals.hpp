// The process's one owner of signal handlers. Until the session listens, SIGINT, SIGTERM,
// SIGQUIT and the crash signals put the terminals back and then take their default action, and
// so does SIGHUP unless the caller is on standard input and output or a socket (then the caller
// is gone, and the hang-up waits as an event). Once the session listens, SIGHUP, SIGTERM and
// SIGINT are events only: the handler notes them and wakes the wait through a pipe, and the kit
// reads them like any other input. SIGPIPE is ignored: a caller gone shows as EPIPE.
#pragma once

namespace kit::platform {

enum class SignalEvent {
    none,
    hang_up,   // SIGHUP: the line or the terminal went away
    end_asked, // SIGTERM, SIGINT: give the caller back to the BBS
};

// Installs the handlers (again after anything else changed them).
void signals_install();
// A SIGHUP before the session listens is the caller gone (an event) rather than the end of the
// program: with the caller on standard input and output, or on a socket.
void signals_hang_up_is_event(bool on);
// From now on SIGHUP, SIGTERM and SIGINT are events.
void signals_listen();
// The descriptor that is readable while an event waits; -1 when there is none to wait on.
int signals_fd();
// The next event waiting (a hang-up before an end asked for), taken; none when nothing waits.
SignalEvent signals_take();
// True while an event waits.
bool signals_pending();
// Notes a signal as the handler does (for tests).
void signals_note(int signal_number);

// While a program runs on the door's terminal, Ctrl+C and Ctrl+\ belong to it: SIGINT and
// SIGQUIT are ignored here until the program has ended.
void signals_ignore_keyboard(bool on);
// In a child about to start a program: every signal this module handles back to its default.
void signals_reset_for_child();

} // namespace kit::platform
