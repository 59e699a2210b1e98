// Outside text made safe to quote in a message.
#include "platform/visible_text.hpp"

#include <cstdint>
#include <cstdio>

namespace kit::platform {

namespace {

// The length of the UTF-8 character at the start of `s`, 0 when it is none (or a C1 control).
std::size_t utf8_character(std::string_view s)
{
    const auto lead = static_cast<std::uint8_t>(s[0]);
    std::size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || s.size() < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<std::uint8_t>(s[i]) & 0xC0) != 0x80)
            return 0;
    const auto second = static_cast<std::uint8_t>(s[1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0; // overlong, a surrogate, beyond U+10FFFF
    if (lead == 0xC2 && second <= 0x9F)
        return 0; // U+0080 to U+009F: C1 controls
    return n;
}

} // namespace

std::string visible_text(std::string_view text, std::size_t max)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        std::string piece;
        std::size_t used = 1;
        if (b == '\\') {
            piece = "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            piece = static_cast<char>(b);
        } else if (std::size_t n = b >= 0x80 ? utf8_character(text.substr(i)) : 0; n != 0) {
            piece = text.substr(i, n);
            used = n;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            piece = hex;
        }
        if (out.size() + piece.size() > max) {
            out += "\u2026";
            return out;
        }
        out += piece;
        i += used;
    }
    return out;
}

} // namespace kit::platform
