// libvterm behind a small interface, colours mapped back to PC attributes.
#include "support/vterm_screen.hpp"

#include <array>
#include <iconv.h>
#include <vterm.h>

#include "platform/cp437.hpp"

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

// The pictures a CP437 screen shows for 0x00-0x1F.
constexpr char32_t control_pictures[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};

// The upper half as the C library's own IBM437 table gives it.
const std::array<std::string, 128>& upper_half()
{
    static const std::array<std::string, 128> table = [] {
        std::array<std::string, 128> t;
        iconv_t cd = ::iconv_open("UTF-8", "IBM437");
        for (int b = 0x80; b < 0x100; ++b) {
            char in = static_cast<char>(b);
            char out[8] = {};
            char* ip = &in;
            char* op = out;
            std::size_t il = 1, ol = sizeof out;
            if (cd != reinterpret_cast<iconv_t>(-1) && ::iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1))
                t[b - 0x80] = std::string(out, static_cast<std::size_t>(op - out));
            else
                t[b - 0x80].assign(1, '?');
        }
        if (cd != reinterpret_cast<iconv_t>(-1))
            ::iconv_close(cd);
        return t;
    }();
    return table;
}

bool is_command_byte(unsigned char b)
{
    return b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D || b == 0x1B;
}

} // namespace

EmulatedTerminal::EmulatedTerminal(Decoding d, int rows, int cols) : EmulatedTerminal(true, rows, cols)
{
    decoding = d;
}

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

void EmulatedTerminal::feed(std::string_view bytes)
{
    if (decoding == Decoding::utf8) {
        vterm_input_write(vt, bytes.data(), bytes.size());
        return;
    }
    std::string shown;
    for (unsigned char b : bytes) {
        if (in_escape) {
            // ESC x, or ESC [ ... up to its final byte; any other byte breaks it off.
            in_escape = b == '[' || (b >= 0x20 && b <= 0x3F);
            if (in_escape || (b >= 0x40 && b <= 0x7E)) {
                shown += static_cast<char>(b);
                continue;
            }
        }
        if (b == 0x1B) {
            in_escape = true;
            shown += static_cast<char>(b);
        } else if (b == 0x00) {
            // nothing
        } else if (b == 0x0C) {
            shown += "\x1b[2J\x1b[H"; // FF clears the screen
        } else if (is_command_byte(b) || (b >= 0x20 && b < 0x7F)) {
            shown += static_cast<char>(b);
        } else if (b < 0x20) {
            kit::platform::append_utf8(shown, control_pictures[b]);
        } else if (b == 0x7F) {
            kit::platform::append_utf8(shown, U'⌂');
        } else {
            shown += upper_half()[b - 0x80];
        }
    }
    vterm_input_write(vt, shown.data(), shown.size());
}

std::string EmulatedTerminal::take_answers()
{
    std::string out(vterm_output_get_buffer_current(vt), '\0');
    out.resize(vterm_output_read(vt, out.data(), out.size()));
    return out;
}

void EmulatedTerminal::resize(int rows, int cols) { vterm_set_size(vt, rows, cols); }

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

bool EmulatedTerminal::default_colour_at(int row, int col) const
{
    VTermScreenCell c = cell(screen, row, col);
    return VTERM_COLOR_IS_DEFAULT_FG(&c.fg) || VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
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

std::string to_utf8(std::string_view cp437)
{
    std::string out;
    for (char c : cp437) {
        auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80)
            out += c;
        else
            kit::platform::append_utf8(out, kit::platform::cp437_to_unicode(b));
    }
    return out;
}

} // namespace testing_door
