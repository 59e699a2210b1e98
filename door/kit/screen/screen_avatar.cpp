// The AVATAR commands of the local screen: ^L, ^Y repeat and the ^V commands of AVT/0 and the
// later additions (insert mode, scrolling, clearing and filling areas, pattern repeat).
#include "door/kit/screen/screen_ops.hpp"

namespace kit::screen_ops {

namespace {

// ^V^A, ^V^L and ^V^M set the attribute without blink; only ^V^B turns blink on.
void set_attribute(LocalScreen& s, std::uint8_t a)
{
    s.attr = a & 0x7F;
    s.reverse = false;
}

void delete_character(LocalScreen& s)
{
    for (int c = s.col; c + 1 < screen_columns; ++c)
        cell_at(s, s.row, c) = cell_at(s, s.row, c + 1);
    cell_at(s, s.row, screen_columns - 1) = Cell{' ', s.attr};
}

} // namespace

void avt_clear_screen(LocalScreen& s)
{
    // ^L -- clear the window, current attribute back to 3, cursor home
    s.parser.insert_mode = false;
    set_attribute(s, 0x03);
    erase(s, 0, 0, screen_rows - 1, screen_columns - 1, s.attr);
    move_cursor(s, 0, 0);
}

void avt_dispatch(LocalScreen& s)
{
    const auto& a = s.parser.avt;
    std::uint8_t code = s.parser.avt_command;
    if (code != 0x00 && code != 0x19)
        s.parser.insert_mode = false;
    switch (code) {
    case 0x00: // ^Y c n -- repeat character c n times
        for (int i = 0; i < a[1]; ++i)
            put_byte(s, a[0]);
        break;
    case 0x01: set_attribute(s, a[0]); break;                          // ^V^A attr
    case 0x02: s.attr |= 0x80; break;                                  // ^V^B blink on
    case 0x03: move_cursor(s, s.row - 1, s.col); break;                // ^V^C up
    case 0x04: move_cursor(s, s.row + 1, s.col); break;                // ^V^D down
    case 0x05: move_cursor(s, s.row, s.col - 1); break;                // ^V^E left
    case 0x06: move_cursor(s, s.row, s.col + 1); break;                // ^V^F right
    case 0x07: erase(s, s.row, s.col, s.row, screen_columns - 1, s.attr); break; // ^V^G clreol
    case 0x08: move_cursor(s, a[0] - 1, a[1] - 1); break;              // ^V^H row col
    case 0x09: s.parser.insert_mode = true; break;                     // ^V^I insert mode on
    case 0x0A: // ^V^J n top left bottom right -- scroll area up
        scroll_up(s, a[1] - 1, a[2] - 1, a[3] - 1, a[4] - 1, a[0], s.attr);
        break;
    case 0x0B: // ^V^K n top left bottom right -- scroll area down
        scroll_down(s, a[1] - 1, a[2] - 1, a[3] - 1, a[4] - 1, a[0], s.attr);
        break;
    case 0x0C: // ^V^L attr lines columns -- clear area from the cursor
        set_attribute(s, a[0]);
        erase(s, s.row, s.col, s.row + a[1] - 1, s.col + a[2] - 1, s.attr);
        break;
    case 0x0D: // ^V^M attr char lines columns -- fill area from the cursor
        set_attribute(s, a[0]);
        fill(s, s.row, s.col, s.row + a[2] - 1, s.col + a[3] - 1, a[1], s.attr);
        break;
    case 0x0E: delete_character(s); break;                             // ^V^N delete char
    case 0x19: { // ^V^Y n pattern... count -- repeat a pattern of n characters
        int n = a[0];
        int count = a[1 + n];
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < n; ++j)
                put_byte(s, a[1 + j]);
        break;
    }
    default: break;
    }
}

} // namespace kit::screen_ops
