// Putting a database image into a directory and taking one out of it.
#pragma once

#include <string>

#include "platform/file_system.hpp"
#include "tools/zanibus_jokes/joke_format.hpp"

namespace jokes {

// The paths of the two files in `dir` as the door finds them: an existing entry whose name
// matches without regard to case, else the name as the door spells it.
struct DatabasePaths {
    std::string index;
    std::string data;
};
DatabasePaths database_paths(const std::string& dir);

// Writes both files under temporary names in `dir` (created exclusively, flushed to disk) and
// renames them into place, data file first. On any failure `dir` holds what it held before.
// Every file operation goes through `files`.
bool write_database(const std::string& dir, const DatabaseImage& image, std::string& error,
                    const kit::platform::FileSystem& files = kit::platform::real_file_system());

// Reads both files whole. False with `error` naming the file.
bool read_database(const std::string& dir, DatabaseImage& image, DatabasePaths& paths, std::string& error);

} // namespace jokes
