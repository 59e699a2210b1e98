// Terminals the kit has put into raw or screen mode, restored on every way out: the normal end,
// a fatal signal (restore, then the signal's own action), and the SIGHUP that tells of a caller
// gone. One restore function serves all of them.
#pragma once

#include <termios.h>

namespace kit::platform {

// Remembers a terminal's settings and the bytes that undo the kit's screen modes on it.
// At most four terminals are held; `reset` must stay valid (a string literal).
void guard_terminal(int fd, const termios& saved, const char* reset);
// Forgets the terminal (after the kit restored it itself).
void unguard_terminal(int fd);
// Puts every guarded terminal back. Safe inside a signal handler; safe to call twice.
void restore_terminals();

// Installs the handlers once: SIGINT, SIGTERM, SIGQUIT and the crash signals restore the
// terminals and then take their default action; SIGHUP only marks the hang-up (hang_up_seen).
void install_signal_guards();
// True once SIGHUP arrived while the caller is on standard input and output: the caller is gone.
bool hang_up_seen();
// With the caller on standard input and output a SIGHUP is a lost carrier; otherwise it is the
// local terminal going away and ends the program like SIGTERM.
void set_hang_up_is_carrier_loss(bool on);

} // namespace kit::platform
