// Text rules of the drop-file readers: lines as DOS text files hold them and numbers read from
// the start of a line (name case and cut fields are in text_fields.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit::drop {

// The lines of a text drop file, taken one after another. A line ends in LF (CR LF and LF both);
// a Ctrl-Z ends the text, as DOS text files do, but only where nothing but line ends (and more
// Ctrl-Z) follows it: inside a line it is one of the line's characters. Each line is held
// twice: as read (line end included) for the write-back, and as its value (the line end and any
// CR before it removed). A UTF-8 byte-order mark before the first line is no part of it.
struct TextLines {
    std::string_view text;           // the whole file
    std::string_view head;           // the byte-order mark before line 1, if any
    std::size_t pos = 0;             // where the next line starts
    std::size_t end = std::string_view::npos; // where the text ends (its Ctrl-Z), once looked for
    std::vector<std::string> raw;    // logical line i+1 as read, line end included
    std::vector<std::string> value;  // logical line i+1 without its line end
};

// Takes the next physical line as the next logical line. False at the end of the text.
bool take_line(TextLines& lines);
// Takes lines until `count` are held or the text ends. True when `count` are held.
bool take_lines(TextLines& lines, std::size_t count);
// Takes the next physical line in place of the last one (its raw text is appended, so nothing
// is lost on the write-back). False at the end of the text.
bool take_in_place_of_last(TextLines& lines);
// What follows the last line taken (written back unchanged).
std::string_view rest_of_text(const TextLines& lines);
// The number of physical lines the text holds from where the next line starts.
std::size_t lines_left(const TextLines& lines);

// A decimal integer from the start of the line, after optional blanks and a sign; anything
// after the digits is ignored and a line without digits gives 0. Saturates far beyond any
// field's range, so the callers' clamps decide.
std::int64_t leading_integer(std::string_view line);

// The number clamped to a field's type.
std::int16_t to_int16(std::int64_t n);
std::uint16_t to_uint16(std::int64_t n);
std::uint32_t to_uint32(std::int64_t n);

// True when the line starts with `prefix` (ASCII letters compared without regard to case).
bool starts_with_nocase(std::string_view line, std::string_view prefix);
// True when the path ends with `suffix` (without regard to case).
bool ends_with_nocase(std::string_view path, std::string_view suffix);

} // namespace kit::drop
