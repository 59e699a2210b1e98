// File descriptors: the owner's close and the whole-buffer write.
#include "platform/fd.hpp"

#include <cerrno>
#include <unistd.h>

namespace kit::platform {

void Fd::reset(int fd)
{
    // Resetting to the descriptor already held must not close it, or fd_ would name a closed one.
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

int Fd::close()
{
    const int fd = release();
    return fd >= 0 ? ::close(fd) : 0;
}

bool write_all(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    return write_all(fd, bytes, -1, done);
}

bool write_all(int fd, std::string_view bytes, std::int64_t offset, std::size_t& done)
{
    done = 0;
    while (done < bytes.size()) {
        const char* from = bytes.data() + done;
        const std::size_t left = bytes.size() - done;
        // A negative offset writes at the file's own position; otherwise, with offset 100 and 30
        // bytes done, the next piece goes to 130.
        ssize_t n = offset < 0 ? ::write(fd, from, left)
                               : ::pwrite(fd, from, left, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // No progress and no errno of its own: trying again could loop forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace kit::platform
