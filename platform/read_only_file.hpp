// Files opened for reading only: a descriptor read at offsets (the door's joke files, read a
// record and a line at a time, never held in memory), and a file's bytes in memory (the joke
// tool's sources: mapped where the file allows it, else read whole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/fd.hpp"

namespace kit::platform {

// Opens `path` for reading; an invalid Fd with errno set when it cannot be opened.
Fd open_read_only(const std::string& path);
// Opens a regular file for reading without ever waiting (a named pipe, a device): an invalid Fd
// when it cannot be opened, with errno set, or when it is no regular file, with not_regular set.
// An interrupted open is not tried again, so that a signal always ends the wait.
Fd open_regular_read_only(const std::string& path, bool& not_regular);
// The open file's size now; nullopt with errno set when it cannot be told.
std::optional<std::int64_t> file_size(const Fd& fd);
// Reads up to into.size() bytes at `offset`, the descriptor's own position left alone: how many
// (fewer at the end of the file, 0 past it), or -1 with errno set.
long read_at(const Fd& fd, std::int64_t offset, std::span<std::uint8_t> into);
// Reads up to into.size() bytes from where the descriptor stands (a pipe too): how many, 0 at the
// end, or -1 with errno set.
long read_next(const Fd& fd, std::span<std::uint8_t> into);

// A file's bytes, read-only, for as long as the value lives: a regular file mapped into memory
// (the page cache's own pages: no copy and no fresh memory to fault in), anything else (a pipe,
// an empty file) read whole. Moves, never copies.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    ~FileBytes() { release(); }

    // 0, or the errno of the open or read that failed (the bytes are then empty).
    int load(const std::string& path);
    std::string_view bytes() const
    {
        return mapped_ ? std::string_view(static_cast<const char*>(mapped_), size_) : std::string_view(copy_);
    }

private:
    void release();
    void* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::string copy_;
};

} // namespace kit::platform
