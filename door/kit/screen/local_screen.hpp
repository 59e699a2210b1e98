// The local screen: an 80 x 25 model of CP437 cells with attributes and a cursor, fed through the
// kit's own ANSI and AVATAR interpreter with everything the caller is sent, so that its 25 rows
// are always the caller's screen; the status line has two rows of its own below them. The local
// name prompt and the ending box are drawn into the caller's rows. Tests read it directly.
// AVATAR commands are read only while `avatar` is set (an AVATAR caller, or the bytes of an
// .AVT file); otherwise ^V and ^Y are glyphs, as the caller's PC terminal shows them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"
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

Cell& cell_at(LocalScreen& s, int row, int col);             // 0-based
const Cell& cell_at(const LocalScreen& s, int row, int col);
// What a console of `console_rows` rows draws of the model: all 25 of the caller's rows with the
// status line below them when it has room (27 rows or more), else the caller's rows 1 to 23 with
// the status line in place of 24 and 25; all 25 rows when there is no status line, and on a
// short console during a chat, whose lines run at the bottom of the screen (its minutes stand
// still meanwhile).
platform::ConsoleView screen_console_view(const LocalScreen& s, int console_rows, bool chat = false);

void screen_init(LocalScreen& s);
// Clears the caller's 25 rows (or the status line's too) with an attribute, makes it the current
// one and homes the cursor.
void screen_clear(LocalScreen& s, std::uint8_t attr, bool whole_screen = false);
// Feeds bytes as sent to the caller: plain text, ANSI sequences and, while `avatar` is set,
// AVATAR commands.
void screen_feed(LocalScreen& s, std::span<const std::uint8_t> bytes);
void screen_feed(LocalScreen& s, std::string_view bytes);
// Writes text at a 1-based position with an attribute, no interpretation, clipped at the edge.
// The cursor stays where it is.
void screen_put_text(LocalScreen& s, int row, int col, std::string_view text, std::uint8_t attr);
// Puts the cursor at a 1-based position, clamped to the caller's rows (for the kit's own prompts).
void screen_set_cursor(LocalScreen& s, int row, int col);
// Whether the bytes fed from now on are read with AVATAR commands.
void screen_set_avatar(LocalScreen& s, bool on);
// The attribute of the next character written (a colour the kit sets on the local screen alone).
void screen_set_attribute(LocalScreen& s, std::uint8_t attr);
// The screen as the program leaves it: no status line, cleared in grey on black.
void screen_reset(LocalScreen& s);
// The text of one row (0-based), CP437 bytes, trailing blanks kept.
std::string screen_row_text(const LocalScreen& s, int row);
// The caller's rows and the status line's as UTF-8 text, one line per row, for tests and their
// failure messages.
std::string screen_dump(const LocalScreen& s);

// A rectangle of cells saved from under a box, to be put back.
struct SavedRegion {
    int top = 0, left = 0, bottom = -1, right = -1; // 1-based, inclusive
    std::vector<Cell> cells;
    int row = 0, col = 0;                           // cursor at the time of saving
};
SavedRegion save_region(const LocalScreen& s, int top, int left, int bottom, int right);
void restore_region(LocalScreen& s, const SavedRegion& r);
// A framed box (1-based, inclusive) filled with blanks, with an optional title centred in the top
// border between blanks.
void draw_box(LocalScreen& s, int top, int left, int bottom, int right, std::uint8_t attr,
              std::string_view title = {});

} // namespace kit
