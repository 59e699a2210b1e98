// The ANSI sequences of the local screen, as DOS consoles and BBS terminals take them: cursor
// moves, save and restore, erasing, and SGR colours with bold as bright and blink as bit 7.
#include <algorithm>

#include "platform/pc_colours.hpp"
#include "door/kit/screen/screen_ops.hpp"

namespace kit::screen_ops {

namespace {

// Parameter i, or the default when it is missing or 0 (the DOS console treats both alike).
int arg_or(const LocalScreen& s, int i, int def)
{
    if (i >= s.parser.param_count || s.parser.params[i] == 0)
        return def;
    return s.parser.params[i];
}

// The colours behind the attribute, with reverse undone.
struct Pen {
    int fg, bg;       // 0..7
    bool bold, blink;
};

Pen pen_of(const LocalScreen& s)
{
    int lo = colours::foreground(s.attr), hi = colours::background(s.attr);
    return Pen{s.reverse ? hi : lo, s.reverse ? lo : hi, (s.attr & colours::bright) != 0,
               (s.attr & colours::blink) != 0};
}

void set_pen(LocalScreen& s, const Pen& p)
{
    int lo = s.reverse ? p.bg : p.fg, hi = s.reverse ? p.fg : p.bg;
    s.attr = static_cast<std::uint8_t>(lo | (p.bold ? colours::bright : 0) | (hi << 4) |
                                       (p.blink ? colours::blink : 0));
}

// SGR -- Select Graphic Rendition
void select_rendition(LocalScreen& s)
{
    Pen p = pen_of(s);
    int count = std::max(s.parser.param_count, 1);
    for (int i = 0; i < count; ++i) {
        int v = i < s.parser.param_count ? s.parser.params[i] : 0;
        if (v == colours::sgr_reset) {
            s.reverse = false;
            p = Pen{7, 0, false, false};
        } else if (v == colours::sgr_bold) {
            p.bold = true;
        } else if (v == colours::sgr_blink || v == 6) {
            p.blink = true;
        } else if (v == 7) {
            s.reverse = true;
        } else if (v == 21 || v == 22) {
            p.bold = false;
        } else if (v == 25) {
            p.blink = false;
        } else if (v == 27) {
            s.reverse = false;
        } else if (v >= colours::sgr_foreground && v <= colours::sgr_foreground + 7) {
            p.fg = colours::pc_of_ansi(v - colours::sgr_foreground);
        } else if (v == 39) {
            p.fg = 7;
        } else if (v >= colours::sgr_background && v <= colours::sgr_background + 7) {
            p.bg = colours::pc_of_ansi(v - colours::sgr_background);
        } else if (v == 49) {
            p.bg = 0;
        }
        // Anything else (underline, fonts, 256 colours) has no place on a PC text screen.
    }
    set_pen(s, p);
}

// ED -- Erase in Display; 2 also homes the cursor, as the DOS console does.
void erase_display(LocalScreen& s)
{
    int last = screen_rows - 1;
    switch (arg_or(s, 0, 0)) {
    case 0:
        erase(s, s.row, s.col, s.row, screen_columns - 1, s.attr);
        erase(s, s.row + 1, 0, last, screen_columns - 1, s.attr);
        break;
    case 1:
        erase(s, 0, 0, s.row - 1, screen_columns - 1, s.attr);
        erase(s, s.row, 0, s.row, s.col, s.attr);
        break;
    case 2:
        erase(s, 0, 0, last, screen_columns - 1, s.attr);
        move_cursor(s, 0, 0);
        break;
    default: break;
    }
}

// EL -- Erase in Line
void erase_line(LocalScreen& s)
{
    switch (arg_or(s, 0, 0)) {
    case 0: erase(s, s.row, s.col, s.row, screen_columns - 1, s.attr); break;
    case 1: erase(s, s.row, 0, s.row, s.col, s.attr); break;
    case 2: erase(s, s.row, 0, s.row, screen_columns - 1, s.attr); break;
    default: break;
    }
}

} // namespace

void csi_dispatch(LocalScreen& s, std::uint8_t final_byte)
{
    switch (final_byte) {
    case 'A': move_cursor(s, s.row - arg_or(s, 0, 1), s.col); break; // CUU -- Cursor Up
    case 'B': move_cursor(s, s.row + arg_or(s, 0, 1), s.col); break; // CUD -- Cursor Down
    case 'C': move_cursor(s, s.row, s.col + arg_or(s, 0, 1)); break; // CUF -- Cursor Forward
    case 'D': move_cursor(s, s.row, s.col - arg_or(s, 0, 1)); break; // CUB -- Cursor Back
    case 'H':                                                        // CUP -- Cursor Position
    case 'f': move_cursor(s, arg_or(s, 0, 1) - 1, arg_or(s, 1, 1) - 1); break;
    case 'J': erase_display(s); break;
    case 'K': erase_line(s); break;
    case 'm': select_rendition(s); break;
    case 's': s.saved_row = s.row; s.saved_col = s.col; break;       // SCP -- Save Cursor
    case 'u': move_cursor(s, s.saved_row, s.saved_col); break;       // RCP -- Restore Cursor
    default: break; // ESC[6n (answered by nobody here) and the rest are swallowed
    }
}

} // namespace kit::screen_ops
