// Typed characters to CP437 for the keyboard buffer.
#include "intro/gfx/key_text.hpp"

#include "platform/cp437.hpp"

namespace intro::display {

std::uint8_t typed_character(char32_t c)
{
    if (c < 0x80)
        return static_cast<std::uint8_t>(c);
    // Only the upper half: the glyphs of the control codes are not typed as characters.
    return kit::platform::cp437_upper_half(c).value_or('?');
}

char32_t next_utf8(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return 0xFFFD;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            at += static_cast<std::size_t>(i);
            return 0xFFFD;
        }
        c = c << 6 | (next & 0x3F);
    }
    at += static_cast<std::size_t>(length);
    return c;
}

} // namespace intro::display
