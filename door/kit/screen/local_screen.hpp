// The local screen: an 80 x 25 model of CP437 cells with attributes and a cursor (the model
// itself in screen_model.hpp), fed through the kit's own ANSI and AVATAR interpreter with
// everything the caller is sent, so that its 25 rows are always the caller's screen; the status
// line has two rows of its own below them. The local name prompt and the ending box are drawn
// into the caller's rows. Tests read it directly.
// AVATAR commands are read only while `avatar` is set (an AVATAR caller, or the bytes of an
// .AVT file); otherwise ^V and ^Y are glyphs, as the caller's PC terminal shows them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/kit/screen/screen_model.hpp"
#include "platform/console.hpp"

namespace kit {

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
