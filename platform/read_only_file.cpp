// Read-only files: reads at offsets, and a file's bytes mapped or read whole.
#include "platform/read_only_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/files.hpp"

namespace kit::platform {

Fd open_read_only(const std::string& path)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return Fd(fd);
}

Fd open_regular_read_only(const std::string& path, bool& not_regular)
{
    not_regular = false;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        return fd;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0)
        return Fd();
    if (!S_ISREG(st.st_mode)) {
        not_regular = true;
        return Fd();
    }
    return fd;
}

std::optional<std::int64_t> file_size(const Fd& fd)
{
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

long read_at(const Fd& fd, std::int64_t offset, std::span<std::uint8_t> into)
{
    if (offset < 0) {
        errno = EINVAL;
        return -1;
    }
    ssize_t n;
    do
        n = ::pread(fd.get(), into.data(), into.size(), static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

long read_next(const Fd& fd, std::span<std::uint8_t> into)
{
    ssize_t n;
    do
        n = ::read(fd.get(), into.data(), into.size());
    while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : mapped_(std::exchange(other.mapped_, nullptr)), size_(std::exchange(other.size_, 0)),
      copy_(std::move(other.copy_))
{
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept
{
    if (this != &other) {
        release();
        mapped_ = std::exchange(other.mapped_, nullptr);
        size_ = std::exchange(other.size_, 0);
        copy_ = std::move(other.copy_);
    }
    return *this;
}

void FileBytes::release()
{
    if (mapped_)
        ::munmap(mapped_, size_);
    mapped_ = nullptr;
    size_ = 0;
    copy_.clear();
}

int FileBytes::load(const std::string& path)
{
    release();
    Fd fd = open_read_only(path);
    if (!fd)
        return errno;
    struct stat st{};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
        if (at != MAP_FAILED) {
            mapped_ = at;
            size_ = size;
            return 0;
        }
    }
    // Read from the descriptor already open: a named pipe opened again would wait for a
    // writer that has been and gone.
    return read_whole_file(fd, copy_).error;
}

} // namespace kit::platform
