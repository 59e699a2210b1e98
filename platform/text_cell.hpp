// A cell of a PC text screen: a CP437 character and its attribute. The kit's screen model is made
// of them, and the console draws them.
#pragma once

#include <cstdint>

namespace kit::platform {

struct TextCell {
    std::uint8_t ch = ' ';    // CP437 character
    std::uint8_t attr = 0x07; // PC text attribute
};

} // namespace kit::platform
