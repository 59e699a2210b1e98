// While the display libraries are in use, what they print on standard error (notes of the video
// drivers they try, warnings of a GL stack) is dropped; the intro's own messages still get there.
#pragma once

#include <string_view>

namespace intro::os {

// Standard error goes to /dev/null until restore_stderr(). Calls nest.
void silence_stderr();
void restore_stderr();

// One message of the program's own, on the real standard error.
void report(std::string_view text);

} // namespace intro::os
