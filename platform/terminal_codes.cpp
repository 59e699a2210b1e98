// The bytes a PC terminal acts on, and the AVATAR commands' argument counts.
#include "platform/terminal_codes.hpp"

namespace kit::platform {

bool is_control_byte(std::uint8_t b, bool avatar)
{
    switch (b) {
    case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x1B:
        return true;
    case 0x16: case 0x19:
        return avatar;
    default:
        return false;
    }
}

int avt_argument_count(std::uint8_t code)
{
    switch (code) {
    case 0x01: return 1; // attr
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: return 0;
    case 0x08: return 2; // row col
    case 0x09: return 0;
    case 0x0A: case 0x0B: return 5; // lines top left bottom right
    case 0x0C: return 3; // attr lines columns
    case 0x0D: return 4; // attr char lines columns
    case 0x0E: return 0;
    case 0x19: return 1; // the pattern length; the rest is known once it has come
    default: return -1;
    }
}

} // namespace kit::platform
