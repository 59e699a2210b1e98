// Files as the kit sees them: names found without regard to case, modification times, and the
// rewrite of a drop file that reaches the file the BBS reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit::platform {

// Joins a directory and a name with "/" (nothing added when dir is empty or ends in "/").
std::string join_path(std::string_view dir, std::string_view name);

// The path of an existing entry called `name` in `dir`: the exact name first, else the one entry
// whose name matches ignoring ASCII case. Empty dir means the current directory; the result then
// has no directory part. nullopt when there is none.
std::optional<std::string> find_file_nocase(std::string_view dir, std::string_view name);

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

// Seams for fault injection: every write-back and log call goes through these, so tests can make
// the Nth call fail.
struct FileFaults {
    long fail_at = 0;  // 0 = never; otherwise the call number (from 1) that fails
    long calls = 0;
    bool and_every_later = false; // every call from fail_at on fails
};
FileFaults& file_faults();
// Called with the path of each file about to be created, before the call is counted, so that a
// test can plant something there first. Null in the program.
using CreateHook = void (*)(const std::string& path);
CreateHook& file_create_hook();
bool fault_injected(); // counts a call; true when this one must fail
bool fault_injected(const std::string& path_to_create); // the same for a file about to be created

// Rewrites the file that `path` names, through symbolic links, with `content`. Where it is safe
// (one link; a directory the door may write to; an owner and group the new file can be given)
// the new content goes to a new file beside it (created exclusively), which gets the old file's
// owner, group and permission bits, is flushed and renamed over it; otherwise the file is rewritten in
// place, with room for the new content reserved first and the old content put back if a write
// fails. A new file that could be made but not written (a full disk) is a failure, not a reason
// to rewrite in place. 0, or the errno of the failure; the file then holds what it held.
int rewrite_file(const std::string& path, std::string_view content);

// Directory part of a path ("" when none) and the last component.
std::string dir_part(std::string_view path);
std::string base_part(std::string_view path);

} // namespace kit::platform
