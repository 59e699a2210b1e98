// Case-insensitive lookup, modification times, and the drop file's rewrite: an atomic replace
// beside the real file, or a rewrite in place.
#include "platform/files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <ctime>
#include <random>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::platform {

std::string join_path(std::string_view dir, std::string_view name)
{
    std::string out(dir);
    if (!out.empty() && out.back() != '/')
        out += '/';
    out += name;
    return out;
}

std::string dir_part(std::string_view path)
{
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string base_part(std::string_view path)
{
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> find_file_nocase(std::string_view dir, std::string_view name)
{
    std::string exact = join_path(dir, name);
    struct stat st{};
    if (::stat(exact.c_str(), &st) == 0)
        return exact;
    std::string d = dir.empty() ? std::string(".") : std::string(dir);
    DIR* dp = ::opendir(d.c_str());
    if (!dp)
        return std::nullopt;
    std::optional<std::string> found;
    std::string wanted(name);
    while (dirent* e = ::readdir(dp)) {
        if (::strcasecmp(e->d_name, wanted.c_str()) == 0) {
            found = join_path(dir, e->d_name);
            break;
        }
    }
    ::closedir(dp);
    return found;
}

std::optional<std::string> find_path_nocase(std::string_view path)
{
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return find_file_nocase("", path);
    std::string dir(path.substr(0, slash == 0 ? 1 : slash));
    return find_file_nocase(dir, path.substr(slash + 1));
}

bool is_regular_readable(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::access(path.c_str(), R_OK) == 0;
}

bool is_directory(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::size_t path_max() { return PATH_MAX - 1; }

int path_error(const std::string& path)
{
    if (path.size() > path_max() || path.find('\0') != std::string::npos)
        return ENAMETOOLONG;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0)
        return 0;
    const int error = errno;
    if (error == ENOENT && find_path_nocase(path))
        return 0;
    return error;
}

std::optional<std::int64_t> modification_time(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

FileFaults& file_faults()
{
    static FileFaults faults;
    return faults;
}

bool fault_injected()
{
    FileFaults& f = file_faults();
    ++f.calls;
    return f.fail_at != 0 && (f.calls == f.fail_at || (f.and_every_later && f.calls > f.fail_at));
}

CreateHook& file_create_hook()
{
    static CreateHook hook = nullptr;
    return hook;
}

bool fault_injected(const std::string& path_to_create)
{
    if (CreateHook hook = file_create_hook())
        hook(path_to_create);
    return fault_injected();
}

namespace {

// errno of a failed step (EIO when none was set).
int failed(int error) { return error != 0 ? error : EIO; }

// An injected fault, seen as the I/O error it stands for.
bool injected()
{
    if (!fault_injected())
        return false;
    errno = EIO;
    return true;
}

// Writes all of `content` at `offset`; false with errno set when a write fails. `done` tells how
// far it got.
bool write_all_at(int fd, std::string_view content, off_t offset, std::size_t& done, bool seam)
{
    done = 0;
    while (done < content.size()) {
        if (seam && injected())
            return false;
        ssize_t n = offset < 0 ? ::write(fd, content.data() + done, content.size() - done)
                               : ::pwrite(fd, content.data() + done, content.size() - done,
                                          offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new file beside `path`, created exclusively, given the old file's owner, group and mode
// (from `old`, when there is one), flushed and renamed over it. 0, or the errno of the step that
// failed; `path` is then unchanged and nothing is left behind. `not_here` says the replace cannot
// be done in this place (no new file in the directory, no owner to give it, no rename over the
// old one), as against a write that failed (a full disk), which a rewrite in place would not mend.
int replace_beside(const std::string& path, const struct stat* old, std::string_view content, bool& not_here)
{
    not_here = true;
    const std::string dir = dir_part(path);
    const std::string base = base_part(path);
    const mode_t mode = old ? (old->st_mode & 07777) : 0644;

    static std::minstd_rand rng(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr)));
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%s.%08x.tmp", "new", static_cast<unsigned>(rng()));
        tmp = join_path(dir, "." + base + suffix);
        if (fault_injected(tmp))
            return EIO;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (fd < 0)
        return EEXIST;

    int error = 0;
    struct stat now{};
    // The BBS's file keeps its owner and group; where the door may not give them away, the new
    // file cannot take the old one's place.
    if (old && (::fstat(fd, &now) != 0 ||
                ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
                 ::fchown(fd, old->st_uid, old->st_gid) != 0)))
        error = failed(errno);
    if (!error)
        not_here = false;
    std::size_t done = 0;
    if (!error && !write_all_at(fd, content, -1, done, true))
        error = failed(errno);
    if (!error && (injected() || ::fchmod(fd, mode) != 0))
        error = failed(errno);
    if (!error && (injected() || ::fsync(fd) != 0))
        error = failed(errno);
    if (::close(fd) != 0 && !error)
        error = failed(errno);
    if (!error && (injected() || ::rename(tmp.c_str(), path.c_str()) != 0)) {
        error = failed(errno);
        not_here = true;
    }
    if (error)
        ::unlink(tmp.c_str());
    return error;
}

// The old bytes over the part of the file that was written, the old length, flushed.
void put_back(int fd, const std::string& old, std::size_t written)
{
    std::size_t done = 0;
    write_all_at(fd, std::string_view(old).substr(0, std::min(written, old.size())), 0, done, false);
    if (::ftruncate(fd, static_cast<off_t>(old.size())) == 0)
        ::fsync(fd);
}

// The file rewritten where it is (its inode, links, owner, group and mode stay): room for the
// new content reserved first, so that a full disk stops the rewrite before it starts, and the
// old content put back when a write fails all the same. 0, or the errno of the failure.
int rewrite_in_place(const std::string& path, std::string_view content)
{
    int fd = injected() ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return failed(errno);
    std::string old;
    char buf[8192];
    for (;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(old.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = failed(errno);
            ::close(fd);
            return error;
        }
        if (n == 0)
            break;
        old.append(buf, static_cast<std::size_t>(n));
    }
    // Room first: on a full disk the rewrite stops before a byte of the file has changed.
    if (content.size() > old.size()) {
        int r = injected() ? EIO : ::posix_fallocate(fd, 0, static_cast<off_t>(content.size()));
        // A file system that cannot reserve room is written all the same.
        if (r != 0 && r != EOPNOTSUPP && r != EINVAL) {
            put_back(fd, old, 0);
            ::close(fd);
            return r;
        }
    }
    int error = 0;
    std::size_t written = 0;
    if (!write_all_at(fd, content, 0, written, true))
        error = failed(errno);
    else if (injected() || ::ftruncate(fd, static_cast<off_t>(content.size())) != 0)
        error = failed(errno);
    else if (injected() || ::fsync(fd) != 0)
        error = failed(errno);
    if (error)
        put_back(fd, old, written);
    ::close(fd);
    return error;
}

} // namespace

int rewrite_file(const std::string& path, std::string_view content)
{
    bool not_here = false;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
        // Gone since it was read: it is written anew where the BBS left it.
        if (errno == ENOENT)
            return replace_beside(path, nullptr, content, not_here);
        return failed(errno);
    }
    const std::string real = resolved; // through symbolic links: the file the BBS reads
    struct stat st{};
    if (::stat(real.c_str(), &st) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    // Renaming over a file with other links would part it from them.
    if (st.st_nlink > 1)
        return rewrite_in_place(real, content);
    const int error = replace_beside(real, &st, content, not_here);
    return error != 0 && not_here ? rewrite_in_place(real, content) : error;
}

} // namespace kit::platform
