// libvterm behind a small interface, colours mapped back to PC attributes.
#include "support/vterm_screen.hpp"

#include <vterm.h>

namespace testing_door {

namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC colours.
constexpr std::uint8_t pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

VTermScreenCell cell(const VTermScreen* s, int row, int col)
{
    VTermScreenCell c{};
    vterm_screen_get_cell(s, VTermPos{row - 1, col - 1}, &c);
    return c;
}

} // namespace

EmulatedTerminal::EmulatedTerminal(bool utf8, int rows, int cols)
{
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, utf8 ? 1 : 0);
    screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
}

EmulatedTerminal::~EmulatedTerminal()
{
    if (vt)
        vterm_free(vt);
}

void EmulatedTerminal::feed(std::string_view bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }

char32_t EmulatedTerminal::char_at(int row, int col) const
{
    VTermScreenCell c = cell(screen, row, col);
    return c.chars[0] ? c.chars[0] : U' ';
}

std::uint8_t EmulatedTerminal::attr_at(int row, int col) const
{
    VTermScreenCell c = cell(screen, row, col);
    int fg = 7, bg = 0;
    if (VTERM_COLOR_IS_INDEXED(&c.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&c.fg))
        fg = pc_colour[c.fg.indexed.idx & 7] | (c.fg.indexed.idx >= 8 && c.fg.indexed.idx < 16 ? 8 : 0);
    if (c.attrs.bold)
        fg |= 8;
    if (VTERM_COLOR_IS_INDEXED(&c.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&c.bg))
        bg = pc_colour[c.bg.indexed.idx & 7];
    return static_cast<std::uint8_t>(fg | (bg << 4) | (c.attrs.blink ? 0x80 : 0));
}

std::string EmulatedTerminal::row_text(int row) const
{
    int rows = 0, cols = 0;
    vterm_get_size(vt, &rows, &cols);
    std::string out;
    for (int col = 1; col <= cols; ++col) {
        char32_t ch = char_at(row, col);
        out += ch < 256 ? static_cast<char>(ch) : '?';
    }
    return out;
}

int EmulatedTerminal::cursor_row() const
{
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    return p.row + 1;
}

int EmulatedTerminal::cursor_col() const
{
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    return p.col + 1;
}

} // namespace testing_door
