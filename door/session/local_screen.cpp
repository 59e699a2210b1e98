// Placeholder screen model: plain text only.
#include "door/session/local_screen.hpp"

namespace kit {

Cell& cell_at(LocalScreen& s, int row, int col) { return s.cells[row * screen_columns + col]; }
const Cell& cell_at(const LocalScreen& s, int row, int col) { return s.cells[row * screen_columns + col]; }
void screen_init(LocalScreen& s) { s = LocalScreen{}; }
void screen_clear(LocalScreen& s, std::uint8_t attr, bool)
{
    for (auto& c : s.cells) c = Cell{' ', attr};
    s.row = s.col = 0;
}
void screen_feed(LocalScreen& s, std::span<const std::uint8_t> bytes)
{
    for (auto b : bytes) {
        if (b == '\n') { if (s.row < s.output_rows - 1) ++s.row; continue; }
        if (b == '\r') { s.col = 0; continue; }
        cell_at(s, s.row, s.col) = Cell{b, s.attr};
        if (++s.col == screen_columns) { s.col = 0; if (s.row < s.output_rows - 1) ++s.row; }
    }
    ++s.generation;
}
void screen_feed(LocalScreen& s, std::string_view bytes)
{
    screen_feed(s, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}
void screen_put_text(LocalScreen&, int, int, std::string_view, std::uint8_t) {}
std::string screen_row_text(const LocalScreen& s, int row)
{
    std::string out;
    for (int c = 0; c < screen_columns; ++c) out += static_cast<char>(cell_at(s, row, c).ch);
    return out;
}
SavedRegion save_region(const LocalScreen&, int, int, int, int) { return {}; }
void restore_region(LocalScreen&, const SavedRegion&) {}
void draw_box(LocalScreen&, int, int, int, int, std::uint8_t, std::string_view) {}
void draw_status_line(LocalScreen&, const Session&, int) {}

} // namespace kit
