// Text rules of the drop-file readers.
#include "door/kit/drop/drop_text.hpp"

#include <algorithm>
#include <limits>

#include "door/kit/config/text_fields.hpp"

namespace kit::drop {

namespace {

constexpr char ctrl_z = 0x1A;

// Where the text ends: at the first Ctrl-Z of the run of line ends and Ctrl-Z that closes the
// file, else at its last byte. A Ctrl-Z with anything else after it is part of a line.
std::size_t end_of_text(std::string_view text)
{
    std::size_t tail = text.size();
    while (tail > 0 && (text[tail - 1] == '\n' || text[tail - 1] == '\r' || text[tail - 1] == ctrl_z))
        --tail;
    const std::size_t z = text.find(ctrl_z, tail);
    return z == std::string_view::npos ? text.size() : z;
}

// One physical line from pos, within the text's end: its raw bytes (line end included) and its
// end position.
bool next_physical(std::string_view text, std::size_t text_end, std::size_t& pos, std::string_view& raw)
{
    if (pos >= text_end)
        return false;
    std::size_t end = pos;
    while (end < text_end && text[end] != '\n')
        ++end;
    if (end < text_end)
        ++end;
    raw = text.substr(pos, end - pos);
    pos = end;
    return true;
}

std::string value_of(std::string_view raw)
{
    if (!raw.empty() && raw.back() == '\n')
        raw.remove_suffix(1);
    while (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    return std::string(raw);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Steps over a byte-order mark before the first line, and finds where the text ends.
void skip_head(TextLines& lines)
{
    if (lines.end == std::string_view::npos)
        lines.end = end_of_text(lines.text);
    if (lines.pos == 0 && lines.text.starts_with(utf8_bom)) {
        lines.head = lines.text.substr(0, utf8_bom.size());
        lines.pos = utf8_bom.size();
    }
}

} // namespace

bool take_line(TextLines& lines)
{
    skip_head(lines);
    std::string_view raw;
    if (!next_physical(lines.text, lines.end, lines.pos, raw))
        return false;
    lines.raw.emplace_back(raw);
    lines.value.push_back(value_of(raw));
    return true;
}

bool take_lines(TextLines& lines, std::size_t count)
{
    while (lines.raw.size() < count)
        if (!take_line(lines))
            return false;
    return true;
}

bool take_in_place_of_last(TextLines& lines)
{
    std::string_view raw;
    if (lines.raw.empty() || !next_physical(lines.text, lines.end, lines.pos, raw))
        return false;
    lines.raw.back() += raw;
    lines.value.back() = value_of(raw);
    return true;
}

std::string_view rest_of_text(const TextLines& lines)
{
    return lines.pos < lines.text.size() ? lines.text.substr(lines.pos) : std::string_view{};
}

std::size_t lines_left(const TextLines& lines)
{
    TextLines probe = lines;
    skip_head(probe);
    std::size_t count = 0;
    std::string_view raw;
    while (next_physical(probe.text, probe.end, probe.pos, raw))
        ++count;
    return count;
}

std::int64_t leading_integer(std::string_view line)
{
    constexpr std::int64_t cap = std::int64_t{1} << 40;
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
        negative = line[i] == '-';
        ++i;
    }
    std::int64_t n = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        n = std::min(cap, n * 10 + (line[i] - '0'));
    return negative ? -n : n;
}

std::int16_t to_int16(std::int64_t n)
{
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(
        n, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

std::uint16_t to_uint16(std::int64_t n)
{
    return static_cast<std::uint16_t>(
        std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::uint16_t>::max()));
}

std::uint32_t to_uint32(std::int64_t n)
{
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::uint32_t>::max()));
}

bool starts_with_nocase(std::string_view line, std::string_view prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(line[i]) != upper(prefix[i]))
            return false;
    return true;
}

bool ends_with_nocase(std::string_view path, std::string_view suffix)
{
    return path.size() >= suffix.size() &&
           starts_with_nocase(path.substr(path.size() - suffix.size()), suffix);
}

} // namespace kit::drop
