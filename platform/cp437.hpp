// The PC character set: CP437 to Unicode for the local console and the joke tool, and back; the
// intro takes its typed characters from the same table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit::platform {

// The glyph of a CP437 byte as the PC screen shows it (control bytes as their symbols).
char32_t cp437_to_unicode(std::uint8_t byte);
// The CP437 byte for a code point: ASCII as itself (controls included), the upper half and the
// screen glyphs of the control range by their table. nullopt when CP437 has no such character.
std::optional<std::uint8_t> unicode_to_cp437(char32_t cp);
// The byte 0x80..0xFF whose glyph is `cp`; nullopt for any other character, ASCII included.
std::optional<std::uint8_t> cp437_upper_half(char32_t cp);
// Whole texts.
std::string cp437_to_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t cp);

} // namespace kit::platform
