// Encoding of cursor moves, colours and in-line colour codes for the caller's terminal.
#include "door/kit/screen/output.hpp"

#include <algorithm>

#include "door/kit/screen/caller_codes.hpp"
#include "platform/pc_colours.hpp"
#include "platform/terminal_codes.hpp"
#include "door/kit/config/config_file.hpp"
#include "door/kit/session.hpp"

namespace kit {

namespace {

// One SGR parameter; those sent here have one or two digits.
void add_param(std::string& seq, int p)
{
    if (seq.size() > 2)
        seq += ';';
    if (p >= 10)
        seq += static_cast<char>('0' + p / 10);
    seq += static_cast<char>('0' + p % 10);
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
        if (attr & colours::blink)
            seq += "\x16\x02";
        return seq;
    }
    if (!s.ansi_enabled)
        return {};

    using namespace colours;
    const bool is_bright = attr & bright, is_blinking = attr & blink;
    const int fg = foreground(attr), bg = background(attr);
    std::string seq = "\x1b[";
    if (!out.attr_known || (out.attr & bright && !is_bright) || (out.attr & blink && !is_blinking)) {
        // From a reset, both colours named: a reset gives the terminal's own default colours,
        // which are not grey on black everywhere (a stock xterm is black on white).
        add_param(seq, sgr_reset);
        if (is_bright) add_param(seq, sgr_bold);
        if (is_blinking) add_param(seq, sgr_blink);
        add_param(seq, sgr_foreground + ansi_of_pc(fg));
        add_param(seq, sgr_background + ansi_of_pc(bg));
    } else {
        if (attr == out.attr)
            return {};
        if (is_bright && !(out.attr & bright)) add_param(seq, sgr_bold);
        if (is_blinking && !(out.attr & blink)) add_param(seq, sgr_blink);
        if (fg != foreground(out.attr)) add_param(seq, sgr_foreground + ansi_of_pc(fg));
        if (bg != background(out.attr)) add_param(seq, sgr_background + ansi_of_pc(bg));
    }
    seq += 'm';
    out.attr = attr;
    out.attr_known = true;
    return seq;
}

std::string encode_clears(const Session& s, std::string_view bytes, bool avatar)
{
    constexpr char form_feed = '\x0c';
    if ((!s.ansi_enabled && !caller_speaks_avatar(s)) || bytes.find(form_feed) == std::string_view::npos)
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        std::size_t arguments = 0; // bytes after this one that belong to its AVATAR command
        if (avatar && b == 0x19) {
            arguments = 2; // ^Y character count
        } else if (avatar && b == 0x16 && i + 1 < bytes.size()) {
            const auto code = static_cast<std::uint8_t>(bytes[i + 1]);
            int need = platform::avt_argument_count(code);
            if (code == 0x19 && i + 2 < bytes.size()) // ^V^Y n pattern... count
                need = 1 + static_cast<std::uint8_t>(bytes[i + 2]) + 1;
            arguments = 1 + static_cast<std::size_t>(need < 0 ? 0 : need);
        } else if (b == static_cast<std::uint8_t>(form_feed)) {
            out += ansi_clear;
            ++i;
            continue;
        }
        const std::size_t n = std::min(bytes.size() - i, 1 + arguments);
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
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
