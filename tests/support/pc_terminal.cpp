// The PC terminal front over libvterm.
#include "support/pc_terminal.hpp"

#include "platform/cp437.hpp"

namespace testing_door {

PcTerminal::PcTerminal(int rows) : vt_(true, rows) {}

void PcTerminal::glyph(std::uint8_t b)
{
    const bool last_column = vt_.cursor_col() == 80;
    std::string utf8;
    kit::platform::append_utf8(utf8, kit::platform::cp437_to_unicode(b));
    vt_.feed(utf8);
    if (last_column)
        vt_.feed("\r\n"); // no pending wrap on a PC screen
}

void PcTerminal::end_sequence(char final_byte)
{
    std::string_view params = std::string_view(sequence_).substr(2);
    if (params.empty() && final_byte == 's')
        vt_.feed("\x1b" "7");
    else if (params.empty() && final_byte == 'u')
        vt_.feed("\x1b" "8");
    else if (params == "2" && final_byte == 'J')
        vt_.feed("\x1b[2J\x1b[H");
    else
        vt_.feed(sequence_ + final_byte);
    sequence_.clear();
    state_ = State::ground;
}

void PcTerminal::feed(std::string_view bytes)
{
    for (char c : bytes) {
        auto b = static_cast<std::uint8_t>(c);
        switch (state_) {
        case State::ground:
            if (b == 0x1B) {
                sequence_.assign(1, c);
                state_ = State::escape;
            } else if (b == 0x0C) {
                vt_.feed("\x1b[2J\x1b[H");
            } else if (b == 0x00 || b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D) {
                vt_.feed(std::string(1, c));
            } else if (b >= 0x20 && b < 0x7F && vt_.cursor_col() < 80) {
                vt_.feed(std::string(1, c));
            } else {
                glyph(b);
            }
            break;
        case State::escape:
            sequence_ += c;
            if (c == '[') {
                state_ = State::csi;
            } else {
                vt_.feed(sequence_);
                sequence_.clear();
                state_ = State::ground;
            }
            break;
        case State::csi:
            if (b >= 0x40 && b <= 0x7E)
                end_sequence(c);
            else
                sequence_ += c;
            break;
        }
    }
}

} // namespace testing_door
