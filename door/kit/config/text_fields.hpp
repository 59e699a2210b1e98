// Small text rules shared by the readers of the configuration file, the custom
// door-information file and the standard drop files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kit {

// Name case: letters A-Z lowered, then the first character and every character after a
// blank, a tab, a comma, a hyphen or a full stop raised. Bytes outside ASCII stay as they are.
// "JOHN SMITH" and "john smith" both give "John Smith".
std::string name_case(std::string_view text);

// The configuration rule for numbers: everything before the first decimal digit is skipped and
// the run of digits from there is the number; no digit gives 0. The result is the number's low
// 32 bits, as a 32-bit store keeps them (a 16-bit store keeps the low half of that).
std::uint32_t leading_number(std::string_view text);

// The same number, but a value above `max` (however many digits it has) gives `max`.
std::uint32_t leading_number_capped(std::string_view text, std::uint32_t max);

// Hexadecimal: everything before the first of 0-9, A-F, a-f is skipped; the low 16 bits of the
// hexadecimal number from there ("3F8" gives 0x3F8); no such digit gives 0.
std::uint16_t leading_hex_number(std::string_view text);

// The first n characters of text (all of it when shorter).
std::string cut(std::string text, std::size_t n);

// Blanks (spaces and tabs) removed from the end / from the start.
std::string_view trim_blanks_right(std::string_view text);
std::string_view skip_blanks(std::string_view text);

// ASCII upper case of text; other bytes unchanged.
std::string upper_ascii(std::string_view text);

// The UTF-8 byte-order mark that editors on other systems put before the first line.
inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Skips a byte-order mark at the stream's current place (the start of a file); anything else
// is left to be read. True when one was skipped.
bool skip_byte_order_mark(std::FILE* stream);

} // namespace kit
