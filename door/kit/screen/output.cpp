// Encoding of cursor moves, colours and in-line colour codes for the caller's terminal.
#include "door/kit/screen/output.hpp"

#include "door/kit/screen/caller_codes.hpp"
#include "door/kit/config/config_file.hpp"
#include "door/kit/session.hpp"

namespace kit {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI colour digits.
constexpr char ansi_digit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

void add_param(std::string& seq, std::string_view p)
{
    if (seq.size() > 2)
        seq += ';';
    seq += p;
}

} // namespace

std::uint8_t make_attr(int foreground, int background)
{
    return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4));
}

std::string encode_cursor(const Session& s, int row, int column)
{
    if (row < 1 || column < 1)
        return {};
    if (caller_speaks_avatar(s)) {
        std::string seq = "\x16\x08";
        seq += static_cast<char>(row & 0xFF);
        seq += static_cast<char>(column & 0xFF);
        return seq;
    }
    if (s.ansi_enabled)
        return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    return {};
}

std::string encode_colour(const Session& s, OutputState& out, std::uint8_t attr)
{
    if (caller_speaks_avatar(s)) {
        out.attr = attr;
        out.attr_known = true;
        std::string seq = "\x16\x01";
        seq += static_cast<char>(attr);
        // ^V^A never turns blinking on in AVATAR; only ^V^B does.
        if (attr & 0x80)
            seq += "\x16\x02";
        return seq;
    }
    if (!s.ansi_enabled)
        return {};

    const bool bright = attr & 0x08, blink = attr & 0x80;
    const int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    std::string seq = "\x1b[";
    if (!out.attr_known || (out.attr & 0x08 && !bright) || (out.attr & 0x80 && !blink)) {
        // From a reset: grey on black, neither bright nor blinking.
        add_param(seq, "0");
        if (bright) add_param(seq, "1");
        if (blink) add_param(seq, "5");
        if (fg != 7) add_param(seq, std::string{'3', ansi_digit[fg]});
        if (bg != 0) add_param(seq, std::string{'4', ansi_digit[bg]});
    } else {
        if (attr == out.attr)
            return {};
        if (bright && !(out.attr & 0x08)) add_param(seq, "1");
        if (blink && !(out.attr & 0x80)) add_param(seq, "5");
        if (fg != (out.attr & 0x07)) add_param(seq, std::string{'3', ansi_digit[fg]});
        if (bg != ((out.attr >> 4) & 0x07)) add_param(seq, std::string{'4', ansi_digit[bg]});
    }
    seq += 'm';
    out.attr = attr;
    out.attr_known = true;
    return seq;
}

std::string encode_text(const Session& s, OutputState& out, std::string_view text)
{
    if (!out.inline_colours || text.find('`') == std::string_view::npos)
        return std::string(text);
    std::string bytes;
    bytes.reserve(text.size() + 16);
    while (!text.empty()) {
        std::size_t quote = text.find('`');
        bytes.append(text.substr(0, quote));
        if (quote == std::string_view::npos)
            break;
        text.remove_prefix(quote + 1);
        std::size_t close = text.find('`');
        bytes += encode_colour(s, out, read_colour_value(text.substr(0, close)));
        text.remove_prefix(close == std::string_view::npos ? text.size() : close + 1);
    }
    return bytes;
}

} // namespace kit
