// An independent terminal emulator (libvterm) for tests: bytes in, cells out as PC attributes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace testing_door {

struct EmulatedTerminal {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    explicit EmulatedTerminal(bool utf8, int rows = 25, int cols = 80);
    ~EmulatedTerminal();
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;
    EmulatedTerminal(EmulatedTerminal&& other) noexcept : vt(other.vt), screen(other.screen)
    {
        other.vt = nullptr;
        other.screen = nullptr;
    }

    void feed(std::string_view bytes);
    // 1-based row and column, like the door's screen positions.
    char32_t char_at(int row, int col) const;
    std::uint8_t attr_at(int row, int col) const; // PC text attribute
    std::string row_text(int row) const;          // code points below 256 as bytes, others '?'
    int cursor_row() const;                       // 1-based
    int cursor_col() const;
};

} // namespace testing_door
