// The local screen: an 80 x 25 model of CP437 cells with attributes and a cursor, fed through the
// kit's own ANSI and AVATAR interpreter with everything the caller is sent. The status line,
// the local name prompt and the ending box are drawn into it. Tests read it directly.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct Session;

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;

struct Cell {
    std::uint8_t ch = ' ';    // CP437 character
    std::uint8_t attr = 0x07; // PC text attribute
};

// Interpreter state that survives chunk boundaries (a serial read may split a sequence).
struct ScreenParser {
    int state = 0;                       // which kind of sequence is being read
    std::array<int, 16> params{};        // CSI parameters, capped
    int param_count = 0;
    bool private_marker = false;
    std::array<std::uint8_t, 300> avt{}; // pending AVATAR command bytes
    int avt_len = 0;
    int avt_need = 0;
};

struct LocalScreen {
    std::array<Cell, screen_columns * screen_rows> cells{};
    int row = 0;                  // cursor, 0-based
    int col = 0;
    std::uint8_t attr = 0x07;     // attribute of the next character written
    int saved_row = 0, saved_col = 0;
    int output_rows = 23;         // rows the caller's output may use (25 without a status line)
    ScreenParser parser;
    std::uint64_t generation = 0; // bumped on every change, so the console knows when to redraw
};

Cell& cell_at(LocalScreen& s, int row, int col);             // 0-based
const Cell& cell_at(const LocalScreen& s, int row, int col);

void screen_init(LocalScreen& s);
// Clears the output area (or the whole screen) with an attribute and homes the cursor.
void screen_clear(LocalScreen& s, std::uint8_t attr, bool whole_screen = false);
// Feeds bytes as sent to the caller: plain text, ANSI sequences and AVATAR commands.
void screen_feed(LocalScreen& s, std::span<const std::uint8_t> bytes);
void screen_feed(LocalScreen& s, std::string_view bytes);
// Writes text at a 1-based position with an attribute, no interpretation, clipped at the edge.
void screen_put_text(LocalScreen& s, int row, int col, std::string_view text, std::uint8_t attr);
// The text of one row (0-based), CP437 bytes, trailing blanks kept.
std::string screen_row_text(const LocalScreen& s, int row);

// A rectangle of cells saved from under a box, to be put back.
struct SavedRegion {
    int top = 0, left = 0, bottom = -1, right = -1; // 1-based, inclusive
    std::vector<Cell> cells;
    int row = 0, col = 0;                           // cursor at the time of saving
};
SavedRegion save_region(const LocalScreen& s, int top, int left, int bottom, int right);
void restore_region(LocalScreen& s, const SavedRegion& r);
// A framed box (1-based, inclusive) filled with blanks, with an optional title in the top border.
void draw_box(LocalScreen& s, int top, int left, int bottom, int right, std::uint8_t attr,
              std::string_view title = {});

// The status line on the bottom rows for page 0..7; page 8 removes it (output gets all 25 rows).
void draw_status_line(LocalScreen& s, const Session& session, int page);

} // namespace kit
