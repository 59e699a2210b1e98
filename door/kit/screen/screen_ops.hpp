// Cell operations shared by the ANSI and AVATAR interpreters of the local screen. Positions are
// 0-based; every move goes through move_cursor, the one place that clamps to the caller's 25 rows.
#pragma once

#include <cstdint>

#include "door/kit/screen/screen_model.hpp"
#include "platform/terminal_codes.hpp"

namespace kit::screen_ops {

// The parser's states; each has its row table in local_screen.cpp.
enum ParserState : int {
    ground,
    escape,            // after ESC
    escape_intermediate,
    csi,               // after ESC [
    csi_ignore,        // a malformed CSI sequence, read to its final byte and dropped
    avt_command,       // after ^V: the command code
    avt_arguments,     // collecting the command's argument bytes
};

// Moves the cursor, clamped to the caller's screen.
void move_cursor(LocalScreen& s, int row, int col);
// Keeps the cursor and the saved position inside the caller's screen.
void clamp_cursor(LocalScreen& s);
// Writes one character at the cursor (pushing the line right in insert mode) and advances,
// wrapping after column 80 and scrolling at the bottom of the caller's screen.
void put_glyph(LocalScreen& s, std::uint8_t ch);
// CR, LF, BS, TAB as the DOS console moves for them.
void carriage_return(LocalScreen& s);
void line_feed(LocalScreen& s);
void backspace(LocalScreen& s);
void tab(LocalScreen& s);
// A glyph or one of the four cursor controls: what a repeated AVATAR character does.
void put_byte(LocalScreen& s, std::uint8_t ch);
// Fills a rectangle (0-based, inclusive, clipped to the caller's screen) with blanks.
void erase(LocalScreen& s, int top, int left, int bottom, int right, std::uint8_t attr);
void fill(LocalScreen& s, int top, int left, int bottom, int right, std::uint8_t ch,
          std::uint8_t attr);
// Moves a rectangle's lines up (or down) by n, blanking the lines uncovered; n beyond the
// height blanks it all.
void scroll_up(LocalScreen& s, int top, int left, int bottom, int right, int n, std::uint8_t attr);
void scroll_down(LocalScreen& s, int top, int left, int bottom, int right, int n,
                 std::uint8_t attr);

// The ANSI handler for a complete CSI sequence with its final byte.
void csi_dispatch(LocalScreen& s, std::uint8_t final_byte);
// AVATAR: ^L, and a complete ^V command (or ^Y repeat) with its arguments in the parser.
void avt_clear_screen(LocalScreen& s);
void avt_dispatch(LocalScreen& s);
// Argument bytes that follow the code of ^V command `code` (platform/terminal_codes.hpp).
using platform::avt_argument_count;

} // namespace kit::screen_ops
