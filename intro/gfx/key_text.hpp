// What a typed character is on the PC keyboard: its CP437 code, as the keyboard buffer holds it.
#pragma once

#include <cstdint>
#include <string_view>

namespace intro::display {

// The CP437 code of a Unicode character typed on the keyboard. Characters that CP437 lacks (the
// euro sign, the section sign, a superscript three) still come from a key with a character code
// and are given as '?'; 0 only for the null character.
std::uint8_t typed_character(char32_t c);

// The next character of UTF-8 text, from `at` on; `at` moves past it. A broken sequence is taken
// as one character U+FFFD.
char32_t next_utf8(std::string_view text, std::size_t& at);

} // namespace intro::display
