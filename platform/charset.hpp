// The caller's character set at the channel: CP437 bytes as they are, or UTF-8 on the way out
// (glyphs converted, the controls of the stream passed) and UTF-8 keys turned back into CP437 on
// the way in. Both directions keep their place between calls, as writes and reads come in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit::platform {

// What the caller's terminal reads the bytes as: which bytes of the control range are commands
// and which are pictures depends on it.
// The control bytes are those that is_control_byte (terminal_codes.hpp) names.
enum class CallerStream {
    ansi,   // ESC sequences; BEL, BS, TAB, LF, FF, CR are controls, the rest of 0x00-0x1F glyphs
    avatar, // also ^Y with its two bytes, ^V with its command and argument bytes
    rip,    // a RIPscrip file: everything below 0x80 is the script's own
};

// Where the encoder stands in a control sequence.
enum class EncodeState : std::uint8_t { ground, escape, escape_intermediate, csi, avt_code, avt_arguments };

struct CharsetState {
    bool utf8 = false;                       // convert; off: every byte as it is
    CallerStream stream = CallerStream::ansi;
    // Output.
    EncodeState state = EncodeState::ground;
    int avt_left = 0;                        // argument bytes of an AVATAR command still to pass
    bool avt_pattern_length = false;         // ^V^Y: the next argument is the pattern's length
    // Input: a UTF-8 character begun but not complete.
    char32_t pending = 0;                    // its bits so far
    int pending_left = 0;                    // continuation bytes still expected
    int pending_length = 0;                  // bytes of the whole sequence
};

// The key that a typed character gives the door when CP437 has no form of it (or only a
// picture of a control character).
inline constexpr std::uint8_t no_cp437_key = '?';

// Appends `bytes` (CP437, as the door sends them) to `out` in the caller's character set.
void charset_encode(CharsetState& cs, std::string_view bytes, std::string& out);
// Bytes read from a caller whose charset is CP437, in place: each complete, well-formed UTF-8
// sequence of two to four bytes among them becomes one key (as key_for_code_point gives it), as
// from a UTF-8 terminal behind a BBS that converts only the door's output; every other byte
// stays as it is. Returns how many keys there are. A CP437 terminal sends one byte a key, and
// the bytes of its keys come one read each.
std::size_t fold_utf8_keys(std::uint8_t* bytes, std::size_t n);
// Turns bytes read from the caller into CP437 keys in `out`, which holds in.size() + 1 (a
// character left unfinished by the last read and broken off now is one more "?"); returns how
// many keys there are. A character split across reads is finished by the next call.
std::size_t charset_decode(CharsetState& cs, std::span<const std::uint8_t> in, std::uint8_t* out);
// The UTF-8 form of one CP437 byte shown as a glyph (controls as their pictures).
std::string cp437_glyph_utf8(std::uint8_t byte);
// The key a typed code point gives: its CP437 byte, ASCII controls as themselves, "?" for
// anything without a CP437 form and for the pictures of the control range.
std::uint8_t key_for_code_point(char32_t cp);

} // namespace kit::platform
