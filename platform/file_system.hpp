// The file operations that every writer of the programs goes through: the drop file's rewrite,
// the log and the joke database. The real one is the system's; a test hands in one that fails
// where it wants (a failing write, a full disk, a rename that does not happen) instead of the
// programs knowing about faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fd.hpp"

namespace kit::platform {

// A file's extended attributes (its ACL among them): name and value, in the order of the names.
using FileAttributes = std::vector<std::pair<std::string, std::string>>;

// Each operation fails as its system call does: an invalid Fd, false or -1, with errno set.
struct FileSystem {
    // A new file for writing, made with `mode` where no entry of that name exists (EEXIST when
    // one does; never through a symbolic link).
    std::function<Fd(const std::string& path, unsigned mode)> create;
    // An existing file for reading and writing, not through a symbolic link.
    std::function<Fd(const std::string& path)> open_to_rewrite;
    // A file for appending, created (0666 less the umask) when missing.
    std::function<Fd(const std::string& path)> open_to_append;
    // All of `bytes` at `offset` (-1: where the descriptor stands); `done` tells how far it got.
    std::function<bool(int fd, std::string_view bytes, std::int64_t offset, std::size_t& done)> write;
    // Room on the disk for the first `size` bytes; EOPNOTSUPP or EINVAL where the file system
    // cannot reserve room.
    std::function<int(int fd, std::int64_t size)> reserve;
    std::function<int(int fd, std::int64_t size)> truncate;
    std::function<int(int fd, std::uint32_t owner, std::uint32_t group)> set_owner;
    std::function<int(int fd, unsigned mode)> set_mode; // permission bits
    std::function<int(int fd)> sync;                     // content and size on the disk
    std::function<int(const std::string& from, const std::string& to)> rename;
    std::function<int(const std::string& existing, const std::string& new_name)> link;
    std::function<int(const std::string& path)> remove;
    // The extended attributes of the entry itself (not through a symbolic link); a file system
    // without them gives none.
    std::function<int(const std::string& path, FileAttributes& out)> attributes;
};

// The system's own file operations.
const FileSystem& real_file_system();

} // namespace kit::platform
