// Case-insensitive lookup, what an entry is, whole-file reads, the drop file's rewrite (an
// atomic replace beside the real file, or a rewrite in place) and the whole-or-nothing append.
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

std::optional<std::string> find_file_nocase(FoundNames& found, std::string_view dir, std::string_view name)
{
    std::string key = join_path(dir, name);
    if (auto known = found.paths.find(key); known != found.paths.end())
        return known->second;
    std::optional<std::string> path = find_file_nocase(dir, name);
    found.paths.emplace(std::move(key), path);
    return path;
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

std::string current_directory()
{
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

int process_id() { return static_cast<int>(::getpid()); }

namespace {

FileStatus status_of(const struct stat& st)
{
    FileStatus f;
    f.regular = S_ISREG(st.st_mode);
    f.directory = S_ISDIR(st.st_mode);
    f.mode = st.st_mode & 07777;
    f.owner = st.st_uid;
    f.group = st.st_gid;
    f.links = st.st_nlink;
    f.size = st.st_size;
    return f;
}

} // namespace

std::optional<FileStatus> file_status(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return status_of(st);
}

std::optional<FileStatus> file_status(const Fd& fd)
{
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    return status_of(st);
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

namespace {

// Reads from where the descriptor stands (the start of a file just opened) into `out`, at most
// `limit` bytes, and one more when `probe` is set, to tell a file of exactly `limit` bytes from
// a larger one.
FileRead read_from_start(const Fd& fd, std::string& out, std::size_t limit, bool probe, FileKinds kinds)
{
    FileRead r;
    out.clear();
    struct stat st{};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        r.error = errno != 0 ? errno : EIO;
        return r;
    }
    r.regular = S_ISREG(st.st_mode);
    r.size = r.regular ? static_cast<std::int64_t>(st.st_size) : 0;
    if (!r.regular && kinds == FileKinds::regular_only)
        return r;
    if (probe && r.regular && static_cast<std::uint64_t>(st.st_size) > limit) {
        r.too_large = true;
        return r;
    }
    const std::size_t want = probe && limit < SIZE_MAX ? limit + 1 : limit;
    // Straight into the string: sized from the file (one byte more, to see its end in the same
    // read) and grown when the file has grown or has no size.
    std::size_t have = 0;
    std::size_t room = r.size > 0 ? static_cast<std::size_t>(r.size) + 1 : 65536;
    out.resize(std::min(room, want));
    for (;;) {
        if (have == out.size()) {
            if (have >= want)
                break;
            out.resize(std::min(want, std::max<std::size_t>(have * 2, 65536)));
        }
        ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.error = errno;
            out.clear();
            return r;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    if (probe && have > limit) {
        r.too_large = true;
        out.clear();
    }
    return r;
}

Fd open_for_reading(const std::string& path)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return Fd(fd);
}

} // namespace

FileRead read_whole_file(const std::string& path, std::string& out, std::size_t limit, FileKinds kinds)
{
    return read_from_start(open_for_reading(path), out, limit, true, kinds);
}

FileRead read_whole_file(const Fd& fd, std::string& out, std::size_t limit, FileKinds kinds)
{
    return read_from_start(fd, out, limit, true, kinds);
}

FileRead read_file_head(const std::string& path, std::string& out, std::size_t limit, FileKinds kinds)
{
    return read_from_start(open_for_reading(path), out, limit, false, kinds);
}

bool append_whole(const FileSystem& files, const Fd& fd, std::string_view bytes)
{
    const off_t before = ::lseek(fd.get(), 0, SEEK_END);
    std::size_t done = 0;
    if (files.write(fd.get(), bytes, -1, done))
        return true;
    if (done > 0 && before >= 0)
        (void)files.truncate(fd.get(), before);
    return false;
}

void sync_directory(const std::string& dir)
{
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

namespace {

// errno of a failed step (EIO when none was set).
int failed(int error) { return error != 0 ? error : EIO; }

// A new file beside `path`, created exclusively, given the old file's owner, group and mode
// (from `old`, when there is one), flushed and renamed over it. 0, or the errno of the step that
// failed; `path` is then unchanged and nothing is left behind. `not_here` says the replace cannot
// be done in this place (no new file in the directory, no owner to give it, no rename over the
// old one), as against a write that failed (a full disk), which a rewrite in place would not mend.
int replace_beside(const FileSystem& files, const std::string& path, const FileStatus* old,
                   std::string_view content, bool& not_here)
{
    not_here = true;
    const std::string dir = dir_part(path);
    const std::string base = base_part(path);
    const unsigned mode = old ? old->mode : 0644;

    static std::minstd_rand rng(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr)));
    std::string tmp;
    Fd fd;
    for (int attempt = 0; attempt < 20 && !fd; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%s.%08x.tmp", "new", static_cast<unsigned>(rng()));
        tmp = join_path(dir, "." + base + suffix);
        errno = 0;
        fd = files.create(tmp, 0600);
        if (!fd && errno != EEXIST)
            return failed(errno);
    }
    if (!fd)
        return EEXIST;

    int error = 0;
    // The BBS's file keeps its owner and group; where the door may not give them away, the new
    // file cannot take the old one's place.
    if (old) {
        auto now = file_status(fd);
        if (!now || ((now->owner != old->owner || now->group != old->group) &&
                     files.set_owner(fd.get(), old->owner, old->group) != 0))
            error = failed(errno);
    }
    // Extended attributes (an ACL, a label) the new file would not carry: only a rewrite in place
    // keeps them. One that cannot be told is taken as one that would be lost.
    if (!error && old) {
        FileAttributes kept;
        FileAttributes fresh;
        if (files.attributes(path, kept) != 0 || files.attributes(tmp, fresh) != 0 ||
            !std::includes(fresh.begin(), fresh.end(), kept.begin(), kept.end()))
            error = EOPNOTSUPP;
    }
    if (!error)
        not_here = false;
    std::size_t done = 0;
    if (!error && !files.write(fd.get(), content, -1, done))
        error = failed(errno);
    if (!error && files.set_mode(fd.get(), mode) != 0)
        error = failed(errno);
    if (!error && files.sync(fd.get()) != 0)
        error = failed(errno);
    if (fd.close() != 0 && !error)
        error = failed(errno);
    if (!error && files.rename(tmp, path) != 0) {
        error = failed(errno);
        not_here = true;
    }
    if (error)
        files.remove(tmp);
    return error;
}

// The old bytes over the part of the file that was written, the old length, flushed.
void put_back(const FileSystem& files, const Fd& fd, const std::string& old, std::size_t written)
{
    std::size_t done = 0;
    files.write(fd.get(), std::string_view(old).substr(0, std::min(written, old.size())), 0, done);
    if (files.truncate(fd.get(), static_cast<std::int64_t>(old.size())) == 0)
        files.sync(fd.get());
}

// The whole content of an open file, read from its start.
bool read_all_at_start(const Fd& fd, std::string& out)
{
    char buf[8192];
    for (;;) {
        ssize_t n = ::pread(fd.get(), buf, sizeof buf, static_cast<off_t>(out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Whether a rewrite in place may write a longer content without room reserved for it first.
enum class Room { may_grow, must_fit };

// The file rewritten where it is (its inode, links, owner, group, mode and attributes stay): room
// for the new content reserved first, so that a full disk stops the rewrite before it starts,
// and the old content put back when a write fails all the same. With Room::must_fit a file
// system that cannot reserve room gets no longer content. 0, or the errno of the failure.
int rewrite_in_place(const FileSystem& files, const std::string& path, std::string_view content,
                     Room room = Room::may_grow)
{
    errno = 0;
    Fd fd = files.open_to_rewrite(path);
    if (!fd)
        return failed(errno);
    std::string old;
    if (!read_all_at_start(fd, old))
        return failed(errno);
    // Room first: on a full disk the rewrite stops before a byte of the file has changed.
    if (content.size() > old.size() && files.reserve(fd.get(), static_cast<std::int64_t>(content.size())) != 0) {
        const int r = failed(errno);
        // A file system that cannot reserve room is written all the same, unless the disk is
        // known to be full.
        if ((r != EOPNOTSUPP && r != EINVAL) || room == Room::must_fit) {
            put_back(files, fd, old, 0);
            return r == EOPNOTSUPP || r == EINVAL ? ENOSPC : r;
        }
    }
    int error = 0;
    std::size_t written = 0;
    if (!files.write(fd.get(), content, 0, written))
        error = failed(errno);
    else if (files.truncate(fd.get(), static_cast<std::int64_t>(content.size())) != 0)
        error = failed(errno);
    else if (files.sync(fd.get()) != 0)
        error = failed(errno);
    if (error)
        put_back(files, fd, old, written);
    return error;
}

// A disk (or a quota) that is full.
bool disk_full(int error) { return error == ENOSPC || error == EDQUOT; }

} // namespace

int rewrite_file(const FileSystem& files, const std::string& path, std::string_view content)
{
    bool not_here = false;
    char resolved[PATH_MAX];
    // A file the BBS removed (or a symbolic link whose file it removed) is not made again: the
    // BBS has done with it, and a new one would hold what it took away.
    if (!::realpath(path.c_str(), resolved))
        return failed(errno);
    const std::string real = resolved; // through symbolic links: the file the BBS reads
    auto st = file_status(real);
    if (!st)
        return failed(errno);
    if (!st->regular)
        return EINVAL;
    // Renaming over a file with other links would part it from them.
    if (st->links > 1)
        return rewrite_in_place(files, real, content);
    const int error = replace_beside(files, real, &*st, content, not_here);
    // No room on the disk for the new file (nor, it may be, for its name), but the old file's
    // room holds content no longer than it, or room can be had for more.
    if (disk_full(error))
        return rewrite_in_place(files, real, content, Room::must_fit);
    if (error != 0 && not_here)
        return rewrite_in_place(files, real, content);
    return error;
}

} // namespace kit::platform
