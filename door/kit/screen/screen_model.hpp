// The local screen's model: the caller's 25 rows of 80 CP437 cells and the status line's two
// below them, the cursor and attribute, and the interpreter's state between two chunks of bytes.
// What changes it is local_screen.hpp (the interpreter and the kit's own drawing) and
// screen_ops.hpp (the cell operations under the interpreter).
#pragma once

#include <array>
#include <cstdint>

#include "platform/text_cell.hpp"

namespace kit {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr int status_line_rows = 2;   // the status line's rows at the bottom
inline constexpr int status_page_none = 8;   // the page that shows no status line
// The caller's rows and the status line's own below them: a console of this many rows or more
// shows them all; a shorter one shows the status line over the caller's last two rows.
inline constexpr int model_rows = screen_rows + status_line_rows;
inline constexpr int status_row = screen_rows; // the status line's first row, 0-based

using Cell = platform::TextCell;

// Caps of the interpreter's fields: longer input is cut or the sequence discarded, never a crash.
inline constexpr int csi_param_max = 16;      // parameters kept per ANSI sequence
inline constexpr int csi_value_max = 9999;    // a parameter saturates here
inline constexpr int avt_buffer_size = 300;   // longest AVATAR command: ^V^Y, 1 + 255 + 1 bytes

// Interpreter state that survives chunk boundaries (a serial read may split a sequence).
struct ScreenParser {
    int state = 0;                       // which kind of sequence is being read (ParserState)
    std::array<int, csi_param_max> params{}; // CSI parameters, capped
    int param_count = 0;                 // parameters started so far (0 = none given)
    bool private_marker = false;         // '<' '=' '>' '?' seen: a private sequence, ignored
    bool intermediate = false;           // an intermediate byte seen: not one of ours, ignored
    bool discard = false;                // too many parameters: the sequence is ignored
    std::array<std::uint8_t, avt_buffer_size> avt{}; // pending AVATAR command bytes
    int avt_len = 0;                     // bytes collected in avt
    int avt_need = 0;                    // bytes the command takes after its code
    std::uint8_t avt_command = 0;        // code after ^V (0x19 stands for a plain ^Y repeat)
    bool insert_mode = false;            // AVATAR ^V^I: printed characters push the line right
};

struct LocalScreen {
    std::array<Cell, screen_columns * model_rows> cells{};
    int row = 0;                  // cursor, 0-based
    int col = 0;
    std::uint8_t attr = 0x07;     // attribute of the next character written
    bool reverse = false;         // ANSI SGR 7: attr holds the colours swapped
    int saved_row = 0, saved_col = 0;
    bool status_line = false;     // rows 26 and 27 hold a status line (a page other than 8)
    ScreenParser parser;
    bool avatar = false;          // ^L, ^V and ^Y are AVATAR commands (see caller_codes.hpp)
    std::uint64_t generation = 0; // bumped on every change, so the console knows when to redraw
};

// The cell at a 0-based position.
inline Cell& cell_at(LocalScreen& s, int row, int col) { return s.cells[row * screen_columns + col]; }
inline const Cell& cell_at(const LocalScreen& s, int row, int col)
{
    return s.cells[row * screen_columns + col];
}

} // namespace kit
