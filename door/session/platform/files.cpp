// Case-insensitive lookup, modification times and the atomic replace.
#include "door/session/platform/files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
    return f.fail_at != 0 && f.calls == f.fail_at;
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

bool replace_file_atomically(const std::string& path, std::string_view content)
{
    std::string dir = dir_part(path);
    std::string base = base_part(path);
    mode_t mode = 0644;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;

    static std::minstd_rand rng(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr)));
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%s.%08x.tmp", "new", static_cast<unsigned>(rng()));
        tmp = join_path(dir, "." + base + suffix);
        if (fault_injected(tmp)) {
            errno = EIO;
            return false;
        }
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = true;
    const char* p = content.data();
    std::size_t left = content.size();
    while (ok && left > 0) {
        if (fault_injected()) { ok = false; break; }
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) { ok = false; break; }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (ok && (fault_injected() || ::fchmod(fd, mode) != 0))
        ok = false;
    if (ok && (fault_injected() || ::fsync(fd) != 0))
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && (fault_injected() || ::rename(tmp.c_str(), path.c_str()) != 0))
        ok = false;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

} // namespace kit::platform
