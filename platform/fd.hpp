// File descriptors: one owner type, closed on every path out, and the write loop that every
// writer of whole buffers uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kit::platform {

// Owns one descriptor; moves, never copies. -1 is "none".
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives the descriptor up without closing it.
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (if any) and takes `fd`.
    void reset(int fd = -1);
    // Closes it now: 0, or -1 with errno set when the close reported an error (a write that
    // did not reach the disk). The descriptor is gone either way.
    int close();

private:
    int fd_ = -1;
};

// Writes all of `bytes`, retrying short writes and EINTR; false with errno set on failure.
// For blocking descriptors (files, pipes); the caller's line has its own bounded loop.
bool write_all(int fd, std::string_view bytes);
// The same at `offset` in the file (-1: where the descriptor stands); `done` tells how far it
// got, also on failure.
bool write_all(int fd, std::string_view bytes, std::int64_t offset, std::size_t& done);

} // namespace kit::platform
