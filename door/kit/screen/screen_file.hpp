// Screen files' bytes: the one that suits the caller's terminal chosen by extension, and the
// picture in a file's bytes. Sending one is services/screen_pages.hpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace kit {

struct Session;

// The extensions tried for a base name, in order: .RIP, .AVT, .ANS as the flags allow, .ASC.
std::vector<std::string> screen_file_extensions(const Session& s);
// The extensions for the local companion of a RIP file: .AVT, .ANS as the flags allow, .ASC.
std::vector<std::string> companion_extensions(const Session& s);
// The first of the names that opens as a regular file in the current directory (any case),
// each name looked for once while `found` lives.
std::optional<std::string> first_existing(platform::FoundNames& found, std::string_view base,
                                          const std::vector<std::string>& exts);
// Whether the path ends in `ext` (an upper-case extension with its dot), in any case.
bool has_extension(std::string_view path, std::string_view ext);
// Whether a screen file's bytes are AVATAR: an .AVT file (any case).
bool is_avatar_file(std::string_view path);
// The picture in a screen file's bytes: without a SAUCE record at the end (with its COMNT block
// and the Ctrl-Z before them, when there are), and ending at the first Ctrl-Z that stands as a
// character (in AVATAR bytes a Ctrl-Z may be an argument of a command).
std::string_view screen_picture(std::string_view file, bool avatar);
// The picture of a screen file, read whole; nullopt when it cannot be read.
std::optional<std::string> read_screen_file(const std::string& path);

} // namespace kit
