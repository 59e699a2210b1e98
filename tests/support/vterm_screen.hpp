// An independent terminal emulator (libvterm) for tests: bytes in, cells out as PC attributes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace testing_door {

// How a caller's terminal reads the bytes it receives: as UTF-8, or as a CP437 BBS terminal
// does (the upper half and the pictures of the control range as glyphs; BEL, BS, TAB, LF, CR,
// FF and ESC sequences as commands, NUL ignored).
enum class Decoding { utf8, cp437 };

struct EmulatedTerminal {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    Decoding decoding = Decoding::utf8;
    bool in_escape = false; // CP437: inside an ESC sequence, where no byte is a glyph
    explicit EmulatedTerminal(bool utf8, int rows = 25, int cols = 80);
    EmulatedTerminal(Decoding d, int rows, int cols);
    ~EmulatedTerminal();
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;
    EmulatedTerminal(EmulatedTerminal&& other) noexcept
        : vt(other.vt), screen(other.screen), decoding(other.decoding), in_escape(other.in_escape)
    {
        other.vt = nullptr;
        other.screen = nullptr;
    }

    void feed(std::string_view bytes);
    // What the terminal answered to what it was fed (ESC[6n: where its cursor stands), taken.
    std::string take_answers();
    void resize(int rows, int cols);
    // 1-based row and column, like the door's screen positions.
    char32_t char_at(int row, int col) const;
    std::uint8_t attr_at(int row, int col) const; // PC text attribute
    // The cell's foreground or background is the terminal's own default, not a colour asked for.
    bool default_colour_at(int row, int col) const;
    std::string row_text(int row) const;          // code points below 256 as bytes, others '?'
    int cursor_row() const;                       // 1-based
    int cursor_col() const;
};

// CP437 bytes as UTF-8, leaving ASCII (and so every escape sequence) as it is: what a UTF-8
// terminal is fed to show CP437 text.
std::string to_utf8(std::string_view cp437);

} // namespace testing_door
