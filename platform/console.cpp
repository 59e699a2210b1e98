// The local console with ncursesw: the 80 x 25 model drawn cell by cell (CP437 glyphs as Unicode,
// the 16 PC colours), keys turned into PC (character, scan code) pairs. Only cells are drawn, so
// nothing a caller sends can reach the terminal as a control sequence.
#include "platform/console.hpp"

#include <clocale>
#include <algorithm>
#include <cstdlib>
#include <cstring>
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

bool utf8_locale()
{
    std::setlocale(LC_CTYPE, "");
    const char* set = nl_langinfo(CODESET);
    if (set && std::strcmp(set, "UTF-8") == 0)
        return true;
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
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
    utf8_locale();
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
    c.screen = scr;
    c.in_fd = 0;
    c.active = true;
    c.suspended = false;
    c.drawn_generation = ~0ull;
    return ConsoleOpen::opened;
}

void console_draw(Console& c, const ConsoleView& s)
{
    if (!c.active || c.suspended || c.drawn_generation == s.generation)
        return;
    int rows = std::min(LINES, s.rows), cols = std::min(COLS, s.columns);
    for (int r = 0; r < rows; ++r) {
        for (int col = 0; col < cols; ++col) {
            const TextCell& cell = s.cells[static_cast<std::size_t>(r * s.columns + col)];
            wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), 0};
            attr_t a = A_NORMAL;
            if ((cell.attr & 0x08) && !c.sixteen_colours)
                a |= A_BOLD;
            if (cell.attr & 0x80)
                a |= A_BLINK;
            cchar_t cc{};
            setcchar(&cc, glyph, a, has_colors() ? pair_of(c, cell.attr) : 0, nullptr);
            // The bottom right cell is drawn with insertion so the terminal does not scroll.
            if (r == LINES - 1 && col == COLS - 1)
                mvins_wch(r, col, &cc);
            else
                mvadd_wch(r, col, &cc);
        }
    }
    move(std::min(s.cursor_row, rows - 1), std::min(s.cursor_col, cols - 1));
    refresh();
    c.drawn_generation = s.generation;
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

void console_invalidate(Console& c) { c.drawn_generation = ~0ull; }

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
