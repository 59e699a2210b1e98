// The system's file operations behind the writers' interface.
#include "platform/file_system.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::platform {

namespace {

Fd open_retrying(const std::string& path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return Fd(fd);
}

// posix_fallocate answers with the error instead of setting errno.
int reserve_room(int fd, std::int64_t size)
{
    const int r = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (r == 0)
        return 0;
    errno = r;
    return -1;
}

FileSystem make_real()
{
    FileSystem fs;
    fs.create = [](const std::string& path, unsigned mode) {
        return open_retrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, static_cast<mode_t>(mode));
    };
    fs.open_to_rewrite = [](const std::string& path) { return open_retrying(path, O_RDWR | O_NOFOLLOW); };
    fs.open_to_append = [](const std::string& path) {
        return open_retrying(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
    };
    fs.write = [](int fd, std::string_view bytes, std::int64_t offset, std::size_t& done) {
        return write_all(fd, bytes, offset, done);
    };
    fs.reserve = reserve_room;
    fs.truncate = [](int fd, std::int64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); };
    fs.set_owner = [](int fd, std::uint32_t owner, std::uint32_t group) {
        return ::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group));
    };
    fs.set_mode = [](int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); };
    fs.sync = [](int fd) { return ::fsync(fd); };
    fs.rename = [](const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); };
    fs.link = [](const std::string& existing, const std::string& new_name) {
        return ::link(existing.c_str(), new_name.c_str());
    };
    fs.remove = [](const std::string& path) { return ::unlink(path.c_str()); };
    return fs;
}

} // namespace

const FileSystem& real_file_system()
{
    static const FileSystem real = make_real();
    return real;
}

} // namespace kit::platform
