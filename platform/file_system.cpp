// The system's file operations behind the writers' interface.
#include "platform/file_system.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

bool no_attributes_here(int error) { return error == ENOTSUP || error == ENOSYS; }

// The names, then each value; a list or a value that grows between the two calls is asked again.
int list_attributes(const std::string& path, FileAttributes& out)
{
    out.clear();
    std::string names;
    for (;;) {
        const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return no_attributes_here(errno) ? 0 : -1;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::llistxattr(path.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return no_attributes_here(errno) ? 0 : -1;
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (name.empty())
            continue;
        std::string value;
        for (;;) {
            const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
            if (size < 0 && errno == ENODATA)
                break; // removed since the list was read
            if (size < 0)
                return -1;
            value.resize(static_cast<std::size_t>(size));
            const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(static_cast<std::size_t>(got));
                out.emplace_back(name, std::move(value));
                break;
            }
            if (errno == ENODATA)
                break;
            if (errno != ERANGE)
                return -1;
        }
    }
    std::sort(out.begin(), out.end());
    return 0;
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
    fs.attributes = list_attributes;
    return fs;
}

} // namespace

const FileSystem& real_file_system()
{
    static const FileSystem real = make_real();
    return real;
}

} // namespace kit::platform
