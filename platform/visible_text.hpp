// Outside text (a path, a terminal type, an argument, an environment variable's value) as a
// message may quote it on a terminal: nothing in it acts as a control, and it is never so long
// that it buries the message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kit::platform {

// Enough of a path or a value to know it by.
inline constexpr std::size_t visible_text_max = 200;

// Control characters (C0, DEL, and C1 whether raw or in UTF-8) as visible escapes ("\x1B"), a
// backslash as "\\", a byte that is no part of a UTF-8 character as "\xNN"; printable characters
// and UTF-8 as they are. A text longer than `max` bytes is cut there (never inside a character
// or an escape) and ends in "…".
std::string visible_text(std::string_view text, std::size_t max = visible_text_max);

} // namespace kit::platform
