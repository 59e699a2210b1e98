// The caller's codes: which bytes a PC terminal acts on, with and without AVATAR.
#include "door/kit/screen/caller_codes.hpp"

#include "door/kit/session.hpp"

namespace kit {

bool caller_speaks_avatar(const Session& s) { return s.avatar_enabled; }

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

} // namespace kit
