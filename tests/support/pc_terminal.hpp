// A caller's PC terminal for tests, as BBS terminal programs behave (ANSI-BBS): CP437 text, where
// only NUL, BEL, BS, TAB, LF, FF (clear the screen), CR and ESC are acted on and every other byte
// of the control range shows its glyph (0x16 "▬", 0x19 "↓"); ESC [ 2 J homes the cursor, ESC [ s
// and ESC [ u save and restore it, and writing column 80 moves to the next line at once. libvterm
// draws; a front turns these rules into what libvterm understands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/vterm_screen.hpp"

namespace testing_door {

class PcTerminal {
public:
    // A screen of `rows` rows.
    explicit PcTerminal(int rows = 25);
    void feed(std::string_view bytes);
    // 1-based, as the door's screen positions.
    char32_t char_at(int row, int col) const { return vt_.char_at(row, col); }
    std::uint8_t attr_at(int row, int col) const { return vt_.attr_at(row, col); }
    int cursor_row() const { return vt_.cursor_row(); }
    int cursor_col() const { return vt_.cursor_col(); }

private:
    enum class State { ground, escape, csi };
    EmulatedTerminal vt_;
    State state_ = State::ground;
    std::string sequence_; // the escape sequence being read
    void glyph(std::uint8_t b);
    void end_sequence(char final_byte);
};

} // namespace testing_door
