// The local console with ncursesw: the 80 x 25 model drawn cell by cell in the terminal's own
// locale (CP437 glyphs as Unicode in UTF-8; otherwise the locale's printable characters, the
// terminal's line drawing and ASCII), the 16 PC colours; keys turned into PC (character, scan code)
// pairs. Only cells are drawn, so nothing a caller sends can reach the terminal as a control.
#include "platform/console.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <langinfo.h>
#include <unistd.h>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include "platform/pc_colours.hpp"
#include "platform/cp437.hpp"
#include "platform/terminal.hpp"

namespace kit::platform {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses colours.
// ncurses numbers its colours as ANSI does.
short curses_colour(int pc) { return static_cast<short>(colours::ansi_of_pc(pc)); }
static_assert(COLOR_BLUE == 4 && COLOR_YELLOW == 3, "curses colours in ANSI's order");

// What undoes ncurses' screen modes when a signal cuts the program short.
constexpr const char* console_reset = "\x1b[0m\x1b[?25h\x1b[?1049l\r\n";

// The locale whose characters the terminal shows. A UTF-8 name that this system has no locale
// for (LANG=en_US.UTF-8 in a container) still says the terminal speaks UTF-8, and C.UTF-8 stands
// in; any other locale is taken as it is, C and POSIX included: the terminal is never sent a
// charset it did not ask for.
bool set_console_locale()
{
    if (std::setlocale(LC_CTYPE, "")) {
        const char* set = nl_langinfo(CODESET);
        return set && std::strcmp(set, "UTF-8") == 0;
    }
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* v = std::getenv(var); v && *v) {
            name = v;
            break;
        }
    std::setlocale(LC_CTYPE, "C");
    if (!name)
        return false;
    std::string lower(name);
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.find("utf-8") == std::string::npos && lower.find("utf8") == std::string::npos)
        return false;
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}

// Whether the locale's own bytes for a character are a printable character on an 8-bit
// terminal: never a byte of the C1 range, which such a terminal takes as a control.
bool locale_prints(char32_t u)
{
    const char* set = nl_langinfo(CODESET);
    if (!set || std::strcmp(set, "ANSI_X3.4-1968") == 0 || std::strcmp(set, "ASCII") == 0)
        return u >= 0x20 && u < 0x7F;
    const auto w = static_cast<wchar_t>(u);
    if (!std::iswprint(static_cast<wint_t>(w)))
        return false;
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(bytes, w, &state);
    if (n == static_cast<std::size_t>(-1) || n == 0)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F))
            return false;
    }
    return true;
}

// What stands for a CP437 glyph where the locale has no such character: a line-drawing
// character of the terminal's alternate set (its letter in the VT100 set), else ASCII.
struct Fallback {
    char acs;   // 0: none
    char ascii;
};

Fallback fallback_of(std::uint8_t b)
{
    // ASCII look-alikes of the control range's pictures and of the upper half.
    static constexpr char low[] = " oo*****#o#mfdd*><|!PS-|^v><L-^v";
    static constexpr char high[] = "CueaaaaceeeiiiAA"
                                   "EaAooouuyOUcLYPf"
                                   "aiounNao?--%%!<>"
                                   "###|++++++|+++++"
                                   "++++-++++++++-++"
                                   "+++++++++++#####"
                                   "asGpSsmtFTOd8fen"
                                   "=+><()/~o..vn2# ";
    static_assert(sizeof low == 33 && sizeof high == 129);
    char acs = 0;
    switch (b) {
    case 0xB3: case 0xBA: acs = 'x'; break;                                  // verticals
    case 0xC4: case 0xCD: acs = 'q'; break;                                  // horizontals
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: acs = 'l'; break;            // top left
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: acs = 'k'; break;            // top right
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: acs = 'm'; break;            // bottom left
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: acs = 'j'; break;            // bottom right
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: acs = 't'; break;            // tee right
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: acs = 'u'; break;            // tee left
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: acs = 'w'; break;            // tee down
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: acs = 'v'; break;            // tee up
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: acs = 'n'; break;            // crossings
    case 0xB0: acs = 'h'; break;
    case 0xB1: case 0xB2: acs = 'a'; break;                                  // shades
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: acs = '0'; break;
    case 0xF8: acs = 'f'; break;
    case 0xF1: acs = 'g'; break;
    case 0xF3: acs = 'y'; break;
    case 0xF2: acs = 'z'; break;
    case 0xE3: acs = '{'; break;
    case 0x9C: acs = '}'; break;
    case 0x07: case 0xF9: case 0xFA: acs = '~'; break;
    case 0x04: acs = '`'; break;
    case 0x18: case 0x1E: acs = '-'; break;
    case 0x19: case 0x1F: acs = '.'; break;
    case 0x10: case 0x1A: acs = '+'; break;
    case 0x11: case 0x1B: acs = ','; break;
    default: break;
    }
    char ascii = b < 0x20 ? low[b] : b == 0x7F ? '^' : b >= 0x80 ? high[b - 0x80] : static_cast<char>(b);
    return Fallback{acs, ascii};
}

// Every CP437 byte as this terminal can show it: as itself in UTF-8, otherwise where the locale
// prints it, else its fallback.
void choose_glyphs(Console& c)
{
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const char32_t u = cp437_to_unicode(byte);
        ConsoleGlyph& g = c.glyphs[byte];
        if (c.utf8 || locale_prints(u)) {
            g = ConsoleGlyph{u, 0};
            continue;
        }
        const Fallback f = fallback_of(byte);
        g = f.acs ? ConsoleGlyph{0, f.acs} : ConsoleGlyph{static_cast<char32_t>(f.ascii), 0};
    }
}

// The colour pair of an attribute: 16 foregrounds x 8 backgrounds, or 8 x 8 with bold for
// the bright half on terminals with 8 colours.
short pair_of(const Console& c, std::uint8_t attr)
{
    int fg = attr & (c.sixteen_colours ? 0x0F : 0x07);
    int bg = (attr >> 4) & 0x07;
    return static_cast<short>(1 + bg * 16 + fg);
}

// A screen for the terminal type, made current, when its description can address the cursor
// and clear the screen; nullptr otherwise (an unknown type, "dumb").
SCREEN* open_screen(const char* type)
{
    SCREEN* scr = newterm(type, stdout, stdin);
    if (!scr)
        return nullptr;
    set_term(scr);
    auto has = [](const char* cap) {
        const char* v = tigetstr(const_cast<char*>(cap));
        return v != nullptr && v != reinterpret_cast<const char*>(-1);
    };
    if (has("cup") && has("clear"))
        return scr;
    endwin();
    delscreen(scr);
    return nullptr;
}

// The cursor and function keys as terminals send them in either cursor-key mode and in the
// forms of the common emulators, known whatever the terminal description lists: a sysop's Up
// sent as ESC [ A where the description says ESC O A must not arrive as ESC.
struct KeyForm {
    const char* bytes;
    int code;
};
const KeyForm key_forms[] = {
    {"\x1b[A", KEY_UP},      {"\x1bOA", KEY_UP},      {"\x1b[B", KEY_DOWN},
    {"\x1bOB", KEY_DOWN},    {"\x1b[C", KEY_RIGHT},   {"\x1bOC", KEY_RIGHT},
    {"\x1b[D", KEY_LEFT},    {"\x1bOD", KEY_LEFT},    {"\x1b[H", KEY_HOME},
    {"\x1bOH", KEY_HOME},    {"\x1b[1~", KEY_HOME},   {"\x1b[7~", KEY_HOME},
    {"\x1b[F", KEY_END},     {"\x1bOF", KEY_END},     {"\x1b[4~", KEY_END},
    {"\x1b[8~", KEY_END},    {"\x1b[2~", KEY_IC},     {"\x1b[3~", KEY_DC},
    {"\x1b[5~", KEY_PPAGE},  {"\x1b[6~", KEY_NPAGE},
    {"\x1bOP", KEY_F(1)},    {"\x1bOQ", KEY_F(2)},    {"\x1bOR", KEY_F(3)},
    {"\x1bOS", KEY_F(4)},    {"\x1b[11~", KEY_F(1)},  {"\x1b[12~", KEY_F(2)},
    {"\x1b[13~", KEY_F(3)},  {"\x1b[14~", KEY_F(4)},  {"\x1b[[A", KEY_F(1)},
    {"\x1b[[B", KEY_F(2)},   {"\x1b[[C", KEY_F(3)},   {"\x1b[[D", KEY_F(4)},
    {"\x1b[[E", KEY_F(5)},   {"\x1b[15~", KEY_F(5)},  {"\x1b[17~", KEY_F(6)},
    {"\x1b[18~", KEY_F(7)},  {"\x1b[19~", KEY_F(8)},  {"\x1b[20~", KEY_F(9)},
    {"\x1b[21~", KEY_F(10)},
};

} // namespace

std::uint8_t alt_scan_code(char letter)
{
    // Scan codes of the letter keys on the PC keyboard, a..z.
    static constexpr std::uint8_t codes[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (letter >= 'A' && letter <= 'Z')
        letter = static_cast<char>(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'z')
        return 0;
    return codes[letter - 'a'];
}

ConsoleOpen console_open(Console& c)
{
    if (c.active)
        return ConsoleOpen::opened;
    if (!::isatty(0) || !::isatty(1))
        return ConsoleOpen::no_terminal;
    // Remembered before the screen library changes it, for a signal that cuts the program short.
    if (!terminal_guard(0, console_reset))
        return ConsoleOpen::no_terminal;
    c.utf8 = set_console_locale();
    const char* term = std::getenv("TERM");
    const bool term_usable = term && *term && std::strcmp(term, "dumb") != 0;
    SCREEN* scr = term_usable ? open_screen(term) : nullptr;
    for (const char* type : console_fallback_types)
        if (!scr)
            scr = open_screen(type);
    if (!scr) {
        terminal_forget(0);
        return ConsoleOpen::no_description;
    }
    raw();            // every key to the door, Ctrl-C included
    noecho();
    nonl();           // Enter arrives as carriage return
    keypad(stdscr, TRUE);
    for (const KeyForm& k : key_forms)
        define_key(k.bytes, k.code);
    nodelay(stdscr, TRUE);
    set_escdelay(25); // Alt+letter arrives as ESC and the letter at once
    leaveok(stdscr, FALSE);
    if (has_colors()) {
        start_color();
        c.sixteen_colours = COLORS >= 16 && COLOR_PAIRS >= 129;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < (c.sixteen_colours ? 16 : 8); ++fg) {
                short f = static_cast<short>(curses_colour(fg & 7) + (fg & 8 ? 8 : 0));
                init_pair(static_cast<short>(1 + bg * 16 + fg), f, curses_colour(bg));
            }
    }
    choose_glyphs(c);
    c.screen = scr;
    c.in_fd = 0;
    c.active = true;
    c.suspended = false;
    console_invalidate(c);
    return ConsoleOpen::opened;
}

namespace {

void draw_cell(const Console& c, int row, int col, const TextCell& cell)
{
    attr_t a = A_NORMAL;
    if ((cell.attr & 0x08) && !c.sixteen_colours)
        a |= A_BOLD;
    if (cell.attr & 0x80)
        a |= A_BLINK;
    const short pair = has_colors() ? pair_of(c, cell.attr) : 0;
    const ConsoleGlyph& g = c.glyphs[cell.ch];
    // The bottom right cell is drawn with insertion so the terminal does not scroll.
    const bool last_cell = row == LINES - 1 && col == COLS - 1;
    if (g.wide == 0) {
        const chtype ch = NCURSES_ACS(g.acs) | a | static_cast<chtype>(COLOR_PAIR(pair));
        if (last_cell)
            mvinsch(row, col, ch);
        else
            mvaddch(row, col, ch);
        return;
    }
    wchar_t glyph[2] = {static_cast<wchar_t>(g.wide), 0};
    cchar_t cc{};
    setcchar(&cc, glyph, a, pair, nullptr);
    if (last_cell)
        mvins_wch(row, col, &cc);
    else
        mvadd_wch(row, col, &cc);
}

void draw_row(const Console& c, const ConsoleView& v, int row, int at)
{
    const int cols = std::min(COLS, v.columns);
    for (int col = 0; col < cols; ++col)
        draw_cell(c, at, col, v.cells[static_cast<std::size_t>(row * v.columns + col)]);
}

} // namespace

void console_draw(Console& c, const ConsoleView& v)
{
    if (!c.active || c.suspended)
        return;
    const int layout = v.rows * 1000 + v.footer_rows;
    if (c.drawn_generation == v.generation && c.drawn_rows == layout)
        return;
    // The footer stays at the bottom of a terminal too short for everything.
    const int footer = std::clamp(v.footer_rows, 0, LINES);
    const int top = std::clamp(v.rows, 0, LINES - footer);
    for (int r = 0; r < top; ++r)
        draw_row(c, v, r, r);
    for (int r = 0; r < footer; ++r)
        draw_row(c, v, v.footer_first + r, top + r);
    if (top + footer < LINES) {
        move(top + footer, 0);
        clrtobot(); // what a taller layout drew there before
    }
    const int cols = std::min(COLS, v.columns);
    if (v.cursor_row >= 0 && v.cursor_row < top && cols > 0) {
        curs_set(1);
        move(v.cursor_row, std::clamp(v.cursor_col, 0, cols - 1));
    } else {
        curs_set(0); // the cursor stands on a row this terminal does not show
    }
    refresh();
    c.drawn_generation = v.generation;
    c.drawn_rows = layout;
}

bool console_read_key(Console& c, LocalKey& key)
{
    if (!c.active || c.suspended)
        return false;
    for (;;) {
        wint_t ch = 0;
        int kind = get_wch(&ch);
        if (kind == ERR)
            return false;
        key = LocalKey{};
        if (kind == KEY_CODE_YES) {
            switch (ch) {
            case KEY_UP: key.scan = scan::up; return true;
            case KEY_DOWN: key.scan = scan::down; return true;
            case KEY_LEFT: key.scan = scan::left; return true;
            case KEY_RIGHT: key.scan = scan::right; return true;
            case KEY_HOME: key.scan = scan::home; return true;
            case KEY_END: key.scan = scan::end; return true;
            case KEY_PPAGE: key.scan = scan::page_up; return true;
            case KEY_NPAGE: key.scan = scan::page_down; return true;
            case KEY_IC: key.scan = scan::insert; return true;
            case KEY_DC: key.scan = scan::del; return true;
            case KEY_BACKSPACE: key.character = 8; return true;
            case KEY_ENTER: key.character = 13; return true;
            case KEY_RESIZE: console_invalidate(c); clear(); continue;
            default:
                if (ch >= static_cast<wint_t>(KEY_F(1)) && ch <= static_cast<wint_t>(KEY_F(10))) {
                    key.scan = static_cast<std::uint8_t>(scan::f1 + (ch - KEY_F(1)));
                    return true;
                }
                continue; // a key the PC keyboard would not give the door
            }
        }
        if (ch == 27) {
            // ESC with a letter right behind it is Alt+letter.
            wint_t next = 0;
            int k2 = get_wch(&next);
            if (k2 == OK && next < 128 && alt_scan_code(static_cast<char>(next))) {
                key.scan = alt_scan_code(static_cast<char>(next));
                return true;
            }
            if (k2 != ERR)
                unget_wch(next);
            key.character = 27;
            return true;
        }
        if (ch == 127) {
            key.character = 8;
            return true;
        }
        if (ch < 128) {
            key.character = static_cast<std::uint8_t>(ch);
            return true;
        }
        if (auto b = unicode_to_cp437(static_cast<char32_t>(ch))) {
            key.character = *b;
            return true;
        }
    }
}

int console_rows(const Console& c) { return c.active && !c.suspended ? LINES : 0; }

void console_suspend(Console& c)
{
    if (!c.active || c.suspended)
        return;
    def_prog_mode();
    endwin();
    c.suspended = true;
}

void console_resume(Console& c)
{
    if (!c.active || !c.suspended)
        return;
    reset_prog_mode();
    clear();
    c.suspended = false;
    console_invalidate(c);
}

void console_invalidate(Console& c)
{
    c.drawn_generation = ~0ull;
    c.drawn_rows = -1;
}

void console_close(Console& c)
{
    if (!c.active)
        return;
    if (!c.suspended)
        endwin();
    delscreen(static_cast<SCREEN*>(c.screen));
    terminal_forget(0);
    c = Console{};
}

} // namespace kit::platform
