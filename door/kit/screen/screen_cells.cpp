// The cell operations under both interpreters: cursor moves with their one clamping point,
// printing with wrap and scroll, erasing and scrolling rectangles of the caller's screen.
#include <algorithm>

#include "door/kit/screen/screen_ops.hpp"

namespace kit::screen_ops {

namespace {

// A rectangle clipped to the caller's screen; empty when nothing of it is left.
struct Rect {
    int top, left, bottom, right;
    bool empty() const { return top > bottom || left > right; }
};

Rect clip(int top, int left, int bottom, int right)
{
    return Rect{std::max(top, 0), std::max(left, 0), std::min(bottom, screen_rows - 1),
                std::min(right, screen_columns - 1)};
}

} // namespace

void move_cursor(LocalScreen& s, int row, int col)
{
    s.row = std::clamp(row, 0, screen_rows - 1);
    s.col = std::clamp(col, 0, screen_columns - 1);
}

void clamp_cursor(LocalScreen& s)
{
    move_cursor(s, s.row, s.col);
    s.saved_row = std::clamp(s.saved_row, 0, screen_rows - 1);
    s.saved_col = std::clamp(s.saved_col, 0, screen_columns - 1);
}

void put_glyph(LocalScreen& s, std::uint8_t ch)
{
    if (s.parser.insert_mode) {
        for (int c = screen_columns - 1; c > s.col; --c)
            cell_at(s, s.row, c) = cell_at(s, s.row, c - 1);
    }
    cell_at(s, s.row, s.col) = Cell{ch, s.attr};
    // The DOS console wraps at once after column 80 (no pending wrap as on a VT100).
    if (++s.col == screen_columns) {
        s.col = 0;
        line_feed(s);
    }
}

void carriage_return(LocalScreen& s) { s.col = 0; }

void line_feed(LocalScreen& s)
{
    if (s.row + 1 < screen_rows)
        ++s.row;
    else
        scroll_up(s, 0, 0, screen_rows - 1, screen_columns - 1, 1, s.attr);
}

void backspace(LocalScreen& s)
{
    if (s.col > 0)
        --s.col;
}

void tab(LocalScreen& s) { move_cursor(s, s.row, (s.col / 8 + 1) * 8); }

void put_byte(LocalScreen& s, std::uint8_t ch)
{
    switch (ch) {
    case '\r': carriage_return(s); break;
    case '\n': line_feed(s); break;
    case '\b': backspace(s); break;
    case '\t': tab(s); break;
    case 0x07: break;
    default: put_glyph(s, ch); break;
    }
}

void fill(LocalScreen& s, int top, int left, int bottom, int right, std::uint8_t ch,
          std::uint8_t attr)
{
    Rect r = clip(top, left, bottom, right);
    if (r.empty())
        return;
    for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col)
            cell_at(s, row, col) = Cell{ch, attr};
}

void erase(LocalScreen& s, int top, int left, int bottom, int right, std::uint8_t attr)
{
    fill(s, top, left, bottom, right, ' ', attr);
}

namespace {

// The clipped region of a scroll by n rows that moves rows; empty when there is nothing to move
// (n covering the whole region erases it).
Rect scroll_region(LocalScreen& s, int top, int left, int bottom, int right, int n, std::uint8_t attr)
{
    Rect r = clip(top, left, bottom, right);
    if (r.empty() || n <= 0)
        return Rect{0, 0, -1, -1};
    if (n >= r.bottom - r.top + 1) {
        erase(s, r.top, r.left, r.bottom, r.right, attr);
        return Rect{0, 0, -1, -1};
    }
    return r;
}

} // namespace

void scroll_up(LocalScreen& s, int top, int left, int bottom, int right, int n, std::uint8_t attr)
{
    Rect r = scroll_region(s, top, left, bottom, right, n, attr);
    if (r.empty())
        return;
    for (int row = r.top; row + n <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col)
            cell_at(s, row, col) = cell_at(s, row + n, col);
    erase(s, r.bottom - n + 1, r.left, r.bottom, r.right, attr);
}

void scroll_down(LocalScreen& s, int top, int left, int bottom, int right, int n,
                 std::uint8_t attr)
{
    Rect r = scroll_region(s, top, left, bottom, right, n, attr);
    if (r.empty())
        return;
    for (int row = r.bottom; row - n >= r.top; --row)
        for (int col = r.left; col <= r.right; ++col)
            cell_at(s, row, col) = cell_at(s, row - n, col);
    erase(s, r.top, r.left, r.top + n - 1, r.right, attr);
}

} // namespace kit::screen_ops
