// The local console: the door's own terminal drawn with ncursesw from a text screen it is handed,
// and its keys as (character code, scan code) pairs as a PC keyboard gives them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/text_cell.hpp"

namespace kit::platform {

struct LocalKey {
    std::uint8_t character = 0; // 0 for extended keys
    std::uint8_t scan = 0;      // PC scan code of extended keys
};

// PC scan codes of the extended keys the kit uses.
namespace scan {
inline constexpr std::uint8_t alt_c = 0x2E, alt_d = 0x20, alt_h = 0x23, alt_j = 0x24,
                              alt_k = 0x25, alt_l = 0x26, up = 0x48, down = 0x50,
                              f1 = 0x3B, f9 = 0x43, f10 = 0x44;
inline constexpr std::uint8_t left = 0x4B, right = 0x4D, home = 0x47, end = 0x4F,
                              page_up = 0x49, page_down = 0x51, insert = 0x52, del = 0x53;
}

// The PC scan code of Alt with a letter (either case); 0 for anything else.
std::uint8_t alt_scan_code(char letter);

// How the console shows one CP437 byte: a character of the terminal's locale, or a line-drawing
// character of its alternate set where the locale has none.
struct ConsoleGlyph {
    char32_t wide = U' '; // 0: the alternate set's character `acs` instead
    char acs = 0;         // its letter in the VT100 line-drawing set
};

struct Console {
    bool active = false;      // the door's terminal is drawn and read
    int in_fd = -1;
    void* screen = nullptr;   // ncurses SCREEN*
    unsigned long long drawn_generation = ~0ull;
    int drawn_rows = -1;      // the view's rows and footer rows when it was drawn
    bool suspended = false;   // terminal handed back for a shell
    bool sixteen_colours = false; // the terminal has bright colours of its own (else bold)
    bool utf8 = false;        // the terminal's locale is UTF-8: every CP437 glyph as itself
    std::array<ConsoleGlyph, 256> glyphs{}; // by CP437 byte, for the terminal's locale
};

// A text screen as the console draws it: rows of `columns` cells, the first `rows` of them from
// the top and below them `footer_rows` from `footer_first` on (a status line); the cursor (0-based,
// hidden when it stands on a row not drawn) and a generation that changes with every change, so
// that an unchanged screen is not drawn again. A terminal too short for all keeps the footer.
struct ConsoleView {
    std::span<const TextCell> cells; // row after row
    int columns = 80;
    int rows = 25;
    int footer_first = 0;
    int footer_rows = 0;
    int cursor_row = 0;
    int cursor_col = 0;
    unsigned long long generation = 0;
};

enum class ConsoleOpen {
    opened,
    no_terminal,    // standard input or output is not a terminal: there is no local console
    no_description, // a terminal, but neither TERM nor a fallback gives a usable description
};

// Terminal types tried, in this order, when TERM is unset, "dumb", unknown here or lacks cursor
// addressing: most terminals of today understand the first.
inline constexpr const char* console_fallback_types[] = {"xterm", "ansi", "vt100"};

// Opens the console on standard input and output with TERM's description, else a fallback's.
ConsoleOpen console_open(Console& c);
void console_draw(Console& c, const ConsoleView& s);
bool console_read_key(Console& c, LocalKey& key); // non-blocking
int console_rows(const Console& c);               // the terminal's rows now; 0 when not drawn
void console_suspend(Console& c);                 // terminal back in normal mode (shell)
void console_resume(Console& c);                  // and back to the console, drawn whole again
void console_invalidate(Console& c);              // the next draw draws everything
void console_close(Console& c);                   // restores the terminal; safe to call twice

} // namespace kit::platform
