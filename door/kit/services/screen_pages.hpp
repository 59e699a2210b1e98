// A screen file sent to the caller page by page: the file that suits the caller's terminal (its
// bytes as screen/screen_file.hpp reads them), the RIP file's local companion, the page pause and
// the caller's stop keys.
#pragma once

#include <string_view>

namespace kit {

struct Kit;

inline constexpr const char* page_prompt_text = "Continue? [Y/n/=]";
inline constexpr const char* rip_notice_text = "Sending RIP file: ";

// Sends a screen file by base name (see kit_send_screen_file); false when none could be read,
// and then nothing is sent.
bool send_screen_file(Kit& kit, std::string_view base_name);

} // namespace kit
