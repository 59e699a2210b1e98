// Screen files: the one that suits the caller's terminal chosen by extension, sent to the caller
// and shown on the local screen, with the page pause and the caller's stop keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct Session;

// The extensions tried for a base name, in order: .RIP, .AVT, .ANS as the flags allow, .ASC.
std::vector<std::string> screen_file_extensions(const Session& s);
// The extensions for the local companion of a RIP file: .AVT, .ANS as the flags allow, .ASC.
std::vector<std::string> companion_extensions(const Session& s);
// The first of the names that opens as a regular file in the current directory (any case).
std::optional<std::string> first_existing(std::string_view base, const std::vector<std::string>& exts);
// The bytes of a screen file up to its first Ctrl-Z; nullopt when it cannot be read.
std::optional<std::string> read_screen_file(const std::string& path);

inline constexpr const char* page_prompt_text = "Continue? [Y/n/=]";
inline constexpr const char* rip_notice_text = "Sending RIP file: ";

} // namespace kit
