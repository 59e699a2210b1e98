// Terminal modes: the only code that reads or sets them. A terminal put into raw mode (the
// caller's tty, standard input for a caller on stdio) or handed to the console's screen library
// is remembered with the mode it had, and put back by the kit's own release, at the end, or by a
// fatal signal (restore_terminals is safe inside a signal handler).
#pragma once

#include <cstdint>

namespace kit::platform {

// How a caller's line is made raw: 8 data bits, no echo, no line editing, no signals from the
// caller's bytes, no translation, reads of one byte at least.
struct RawLine {
    std::uint32_t speed = 0;       // line speed to set; 0 keeps the terminal's own
    bool one_stop_bit = true;      // clear CSTOPB (a line the BBS opened keeps its own)
    bool local_line = false;       // CLOCAL: carrier is read through the modem lines, not by the driver
    bool hang_up_on_close = false; // HUPCL: closing the line drops DTR
};

// Puts the terminal on fd into raw mode and remembers its mode from before; false (nothing
// changed) when fd is not a terminal. At most eight terminals are remembered at once.
bool terminal_make_raw(int fd, const RawLine& line);
// Remembers the terminal's mode as it is now, and the bytes that undo a screen library's modes
// on it (`reset` must stay valid: a string literal), for a library that changes the mode itself.
// False when fd is not a terminal.
bool terminal_guard(int fd, const char* reset);
// Puts the terminal back into the mode it had and forgets it.
void terminal_restore(int fd);
// Forgets the terminal without touching it (its library has put it back itself).
void terminal_forget(int fd);
// fd is a terminal that is some session's controlling terminal.
bool terminal_is_controlling(int fd);
// Puts every remembered terminal back. Safe inside a signal handler; safe to call twice.
void restore_terminals();

} // namespace kit::platform
