// Files as the programs see them: names found without regard to case, what an entry is, a file
// read whole (within a size limit), the rewrite of a drop file that reaches the file the BBS
// reads (an atomic replace beside it, or a rewrite in place), and an append that is whole or
// nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fd.hpp"
#include "platform/file_system.hpp"

namespace kit::platform {

// Joins a directory and a name with "/" (nothing added when dir is empty or ends in "/").
std::string join_path(std::string_view dir, std::string_view name);

// The path of an existing entry called `name` in `dir`: the exact name first, else the one entry
// whose name matches ignoring ASCII case. Empty dir means the current directory; the result then
// has no directory part. nullopt when there is none.
std::optional<std::string> find_file_nocase(std::string_view dir, std::string_view name);

// The answers of find_file_nocase kept, so that a name asked for again is not looked for again:
// a directory of many entries is read once per name for as long as the value lives, not on
// every ask.
struct FoundNames {
    std::map<std::string, std::optional<std::string>, std::less<>> paths; // by join_path(dir, name)
};
// find_file_nocase, answered from `found` when the name was looked for before.
std::optional<std::string> find_file_nocase(FoundNames& found, std::string_view dir, std::string_view name);

// Same for a path whose last component is matched without regard to case.
std::optional<std::string> find_path_nocase(std::string_view path);

bool is_regular_readable(const std::string& path);
bool is_directory(const std::string& path);

// 0 when the path names an entry (its last part matched without regard to case), else why it
// names none: ENOENT, ENAMETOOLONG (longer than the system takes), EACCES, ELOOP, ENOTDIR.
int path_error(const std::string& path);

// The longest path the system takes, in characters.
std::size_t path_max();
std::optional<std::int64_t> modification_time(const std::string& path); // whole seconds

// What an entry is, as stat(2) tells it.
struct FileStatus {
    bool regular = false;
    bool directory = false;
    unsigned mode = 0;         // permission bits
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint64_t links = 0;
    std::int64_t size = 0;
};
// The entry `path` names, through symbolic links; nullopt with errno set when there is none.
std::optional<FileStatus> file_status(const std::string& path);
std::optional<FileStatus> file_status(const Fd& fd);
bool exists(const std::string& path); // names something, through symbolic links

// A file read from its start.
struct FileRead {
    int error = 0;           // errno of the open or a read; 0 when read
    bool regular = false;    // a regular file (not a pipe, a device, a directory)
    bool too_large = false;  // whole: larger than the limit, and nothing kept
    std::int64_t size = 0;   // the file's size when it was opened (0 where it has none)
};
// Which files a read takes: any (a pipe is read to its end), or regular files only (anything
// else is not read at all, and comes back with `regular` false).
enum class FileKinds { any, regular_only };
// Reads the whole file into `out`, but no more than `limit` bytes: a larger file is too_large
// and `out` is left empty.
FileRead read_whole_file(const std::string& path, std::string& out, std::size_t limit = SIZE_MAX,
                         FileKinds kinds = FileKinds::any);
// The same from where an open descriptor stands (a pipe is not opened a second time).
FileRead read_whole_file(const Fd& fd, std::string& out, std::size_t limit = SIZE_MAX,
                         FileKinds kinds = FileKinds::any);
// Reads the first `limit` bytes of the file (all of it when shorter).
FileRead read_file_head(const std::string& path, std::string& out, std::size_t limit,
                        FileKinds kinds = FileKinds::any);

// Appends all of `bytes` to a file open for appending. When the disk takes only part of them,
// the file is cut back to where it ended, so that it never ends in a piece of them.
bool append_whole(const FileSystem& files, const Fd& fd, std::string_view bytes);

// Flushes a directory's entries (a rename just made in it) to the disk; best effort.
void sync_directory(const std::string& dir);

// Rewrites the file that `path` names, through symbolic links, with `content`. Where it is safe
// (one link; a directory the door may write to; an owner and group the new file can be given;
// no extended attribute, such as an ACL, that the new file would not carry) the new content goes
// to a new file beside it (created exclusively), which gets the old file's owner, group and
// permission bits, is flushed and renamed over it; otherwise the file is rewritten in place, with
// room for the new content reserved first and the old content put back if a write fails. A full
// disk under the new file is met by a rewrite in place where the content fits in the old file's
// room (or room can be reserved); any other failure to write the new file is a failure, not a
// reason to rewrite in place. A path that names nothing any more (the file removed, a symbolic
// link whose file is gone) is left so: ENOENT. 0, or the errno of the failure; the file then
// holds what it held.
int rewrite_file(const FileSystem& files, const std::string& path, std::string_view content);

// The current directory's absolute path; empty when it cannot be told.
std::string current_directory();
// This process's id, for names of temporary files that no other process takes.
int process_id();

// Directory part of a path ("" when none) and the last component.
std::string dir_part(std::string_view path);
std::string base_part(std::string_view path);

} // namespace kit::platform
