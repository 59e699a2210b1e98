// Putting a database image into a directory and taking one out of it.
#pragma once

#include <cstdint>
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

// A database written while its jokes are read, so that neither the jokes nor the files are ever
// held whole: both files grow under temporary names in the directory (created exclusively, with
// the old files' permissions), a buffer's worth at a time; commit flushes them to the disk and
// renames them into place, data file first. Until then, and on any failure, the directory holds
// what it held before (the temporary files are removed with the writer). Every file operation
// goes through `files`.
class DatabaseWriter {
public:
    explicit DatabaseWriter(const kit::platform::FileSystem& files = kit::platform::real_file_system());
    DatabaseWriter(const DatabaseWriter&) = delete;
    DatabaseWriter& operator=(const DatabaseWriter&) = delete;
    ~DatabaseWriter();

    // Each false with `error` naming the file or the joke.
    bool open(const std::string& dir, std::string& error);
    bool add(const Joke& joke, std::string& error);
    bool add_image(const DatabaseImage& image, std::string& error); // records as they are
    bool commit(std::string& error);

    static constexpr std::size_t buffer_size = 64 * 1024; // bytes held before a write

private:
    bool write_pending(std::size_t at_least, std::string& error);

    const kit::platform::FileSystem& files_;
    std::string dir_;
    DatabasePaths paths_;
    std::string data_temp_, index_temp_; // the temporary files while they are ours
    kit::platform::Fd data_out_, index_out_;
    DatabaseImage pending_;              // encoded, not yet written
    std::int64_t data_written_ = 0;      // bytes of the data file written out
};

// Writes both files under temporary names in `dir` (created exclusively, flushed to disk) and
// renames them into place, data file first. On any failure `dir` holds what it held before.
// Every file operation goes through `files`.
bool write_database(const std::string& dir, const DatabaseImage& image, std::string& error,
                    const kit::platform::FileSystem& files = kit::platform::real_file_system());

// Reads both files whole. False with `error` naming the file.
bool read_database(const std::string& dir, DatabaseImage& image, DatabasePaths& paths, std::string& error);

} // namespace jokes
