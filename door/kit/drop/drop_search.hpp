// Choosing the drop file: a file that the drop-file path names, or the newest of the search
// list in the first directory that holds any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kit {
struct Session;
}

namespace kit::drop {

// The format a file is read as.
enum class DropFormat { exitinfo, dorinfo, chain_txt, sfdoors, door_sys, callinfo, door32 };

// The file chosen: its path, the directory it was found in, its format.
struct DropFileChoice {
    std::string path; // drop_file_name
    std::string dir;  // drop_file_dir ("" when a path named directly has no directory part)
    DropFormat format = DropFormat::door_sys;
};

// The file the path names, when it is readable and has one of the known names.
std::optional<DropFileChoice> file_named_by_path(const std::string& path);
// The search list in one directory, with the rule of ten seconds on modification times.
std::optional<DropFileChoice> search_directory(const std::string& dir, std::uint16_t node);
// The path's file, else the first directory of drop_file_directories that holds any.
std::optional<DropFileChoice> choose_drop_file(const Session& session);

} // namespace kit::drop
