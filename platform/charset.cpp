// Conversion between the door's CP437 and a caller's UTF-8 terminal.
#include "platform/charset.hpp"

#include <algorithm>
#include <array>

#include "platform/cp437.hpp"
#include "platform/terminal_codes.hpp"

namespace kit::platform {

namespace {

constexpr std::uint8_t esc = 0x1B, avt_lead = 0x16, avt_repeat = 0x19;

// The UTF-8 forms of the 256 glyphs, built once.
struct GlyphTable {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};
    GlyphTable()
    {
        for (int b = 0; b < 256; ++b) {
            std::string s;
            append_utf8(s, cp437_to_unicode(static_cast<std::uint8_t>(b)));
            length[b] = static_cast<std::uint8_t>(s.size());
            for (std::size_t i = 0; i < s.size(); ++i)
                bytes[b][i] = s[i];
        }
    }
};

const GlyphTable& glyphs()
{
    static const GlyphTable table;
    return table;
}

void put_glyph(std::string& out, std::uint8_t b)
{
    const GlyphTable& t = glyphs();
    out.append(t.bytes[b].data(), t.length[b]);
}

// One byte in the ground state: a glyph, a control passed on, or the start of a sequence.
void encode_ground(CharsetState& cs, std::uint8_t b, std::string& out)
{
    if (cs.stream == CallerStream::rip ? b < 0x80 : (b >= 0x20 && b < 0x7F)) {
        out += static_cast<char>(b);
        return;
    }
    if (!is_control_byte(b, cs.stream == CallerStream::avatar)) {
        put_glyph(out, b);
        return;
    }
    out += static_cast<char>(b);
    if (b == esc) {
        cs.state = EncodeState::escape;
    } else if (b == avt_lead) {
        cs.state = EncodeState::avt_code;
    } else if (b == avt_repeat) {
        cs.state = EncodeState::avt_arguments; // the character and the count
        cs.avt_left = 2;
        cs.avt_pattern_length = false;
    }
}

void encode_byte(CharsetState& cs, std::uint8_t b, std::string& out)
{
    switch (cs.state) {
    case EncodeState::ground:
        encode_ground(cs, b, out);
        return;
    case EncodeState::escape:
    case EncodeState::escape_intermediate:
        if (b == esc) {
            out += static_cast<char>(b); // starts over
            cs.state = EncodeState::escape;
            return;
        }
        if (b == '[' && cs.state == EncodeState::escape) {
            out += static_cast<char>(b);
            cs.state = EncodeState::csi;
            return;
        }
        if (b >= 0x20 && b <= 0x2F) {
            out += static_cast<char>(b);
            cs.state = EncodeState::escape_intermediate;
            return;
        }
        if (b >= 0x30 && b <= 0x7E) {
            out += static_cast<char>(b);
            cs.state = EncodeState::ground;
            return;
        }
        break; // broken off: the byte is what it would be on its own
    case EncodeState::csi:
        if (b >= 0x20 && b <= 0x3F) {
            out += static_cast<char>(b);
            return;
        }
        if (b >= 0x40 && b <= 0x7E) {
            out += static_cast<char>(b);
            cs.state = EncodeState::ground;
            return;
        }
        break;
    case EncodeState::avt_code:
        out += static_cast<char>(b);
        // The same argument counts as the local screen reads (^V^Y: the pattern's length first;
        // a code not known takes none).
        cs.avt_left = std::max(avt_argument_count(b), 0);
        cs.avt_pattern_length = b == 0x19;
        cs.state = cs.avt_left > 0 ? EncodeState::avt_arguments : EncodeState::ground;
        return;
    case EncodeState::avt_arguments:
        // Argument bytes are numbers, attributes and characters for the terminal's own use.
        out += static_cast<char>(b);
        if (cs.avt_pattern_length) {
            cs.avt_pattern_length = false;
            cs.avt_left = b + 1; // the pattern, then its count
            return;
        }
        if (--cs.avt_left <= 0)
            cs.state = EncodeState::ground;
        return;
    }
    cs.state = EncodeState::ground;
    encode_ground(cs, b, out);
}

// Lead byte of a UTF-8 sequence: how many continuation bytes follow and the bits it carries;
// -1 for a byte that cannot start one.
int continuation_count(std::uint8_t b, char32_t& bits)
{
    if (b >= 0xC2 && b <= 0xDF) { bits = b & 0x1F; return 1; }
    if (b >= 0xE0 && b <= 0xEF) { bits = b & 0x0F; return 2; }
    if (b >= 0xF0 && b <= 0xF4) { bits = b & 0x07; return 3; }
    return -1;
}

// A complete sequence: overlong forms, surrogates and values beyond Unicode are no characters.
bool well_formed(char32_t cp, int length)
{
    static constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF)
        return false;
    return cp < 0xD800 || cp > 0xDFFF;
}

} // namespace

std::string cp437_glyph_utf8(std::uint8_t byte)
{
    std::string s;
    put_glyph(s, byte);
    return s;
}

std::uint8_t key_for_code_point(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<std::uint8_t>(cp);
    auto b = unicode_to_cp437(cp);
    // A picture of a control character would reach the door as that control.
    if (!b || *b < 0x20 || *b == 0x7F)
        return no_cp437_key;
    return *b;
}

void charset_encode(CharsetState& cs, std::string_view bytes, std::string& out)
{
    if (!cs.utf8) {
        out.append(bytes);
        return;
    }
    out.reserve(out.size() + bytes.size() + bytes.size() / 2);
    for (char c : bytes)
        encode_byte(cs, static_cast<std::uint8_t>(c), out);
}

std::size_t fold_utf8_keys(std::uint8_t* bytes, std::size_t n)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n;) {
        char32_t cp = 0;
        const int more = continuation_count(bytes[i], cp);
        bool whole = more > 0 && i + static_cast<std::size_t>(more) < n;
        for (int k = 1; whole && k <= more; ++k) {
            const std::uint8_t c = bytes[i + static_cast<std::size_t>(k)];
            whole = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (whole && well_formed(cp, more + 1)) {
            bytes[kept++] = key_for_code_point(cp);
            i += static_cast<std::size_t>(more) + 1;
        } else {
            bytes[kept++] = bytes[i++];
        }
    }
    return kept;
}

std::size_t charset_decode(CharsetState& cs, std::span<const std::uint8_t> in, std::uint8_t* out)
{
    std::size_t n = 0;
    if (!cs.utf8) {
        for (std::uint8_t b : in)
            out[n++] = b;
        return fold_utf8_keys(out, n);
    }
    for (std::uint8_t b : in) {
        if (cs.pending_left > 0) {
            if ((b & 0xC0) == 0x80) {
                cs.pending = (cs.pending << 6) | (b & 0x3F);
                if (--cs.pending_left == 0)
                    out[n++] = well_formed(cs.pending, cs.pending_length)
                                   ? key_for_code_point(cs.pending)
                                   : no_cp437_key;
                continue;
            }
            // Broken off: one "?" for what came of it, and the byte stands on its own.
            cs.pending_left = 0;
            out[n++] = no_cp437_key;
        }
        if (b < 0x80) {
            out[n++] = b;
            continue;
        }
        char32_t bits = 0;
        int more = continuation_count(b, bits);
        if (more < 0) {
            out[n++] = no_cp437_key;
            continue;
        }
        cs.pending = bits;
        cs.pending_left = more;
        cs.pending_length = more + 1;
    }
    return n;
}

} // namespace kit::platform
