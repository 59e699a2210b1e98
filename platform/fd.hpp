// File descriptors: one owner type, closed on every path out, and the write loop that every
// writer of whole buffers uses.
#pragma once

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

private:
    int fd_ = -1;
};

// Writes all of `bytes`, retrying short writes and EINTR; false with errno set on failure.
// For blocking descriptors (files, pipes); the caller's line has its own bounded loop.
bool write_all(int fd, std::string_view bytes);

} // namespace kit::platform
