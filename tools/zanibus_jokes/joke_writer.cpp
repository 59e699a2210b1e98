// Writing the database so that a door never sees half of it: temporary files, then renames.
#include "tools/zanibus_jokes/joke_writer.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.hpp"

namespace jokes {

int fail_index_rename_with = 0;

namespace {

std::string system_error(const std::string& path)
{
    return path + ": " + std::strerror(errno);
}

// A file of ours under a temporary name; removed again unless handed over.
struct TempFile {
    std::string path;
    ~TempFile()
    {
        if (!path.empty())
            ::unlink(path.c_str());
    }
    void release() { path.clear(); }
};

// Descriptor closed on every path out.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string temp_name(const std::string& target, int attempt, const char* suffix)
{
    std::string dir = kit::platform::dir_part(target);
    std::string name = "." + kit::platform::base_part(target) + "." + std::to_string(::getpid()) + "." +
                       std::to_string(attempt) + suffix;
    return kit::platform::join_path(dir, name);
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes `bytes` into a new file beside `target`, with target's permissions when it exists.
bool write_temp(const std::string& target, std::string_view bytes, TempFile& temp, std::string& error)
{
    Fd out;
    for (int attempt = 0; attempt < 1000 && out.fd < 0; ++attempt) {
        std::string name = temp_name(target, attempt, "");
        out.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out.fd >= 0)
            temp.path = name;
        else if (errno != EEXIST) {
            error = system_error(name);
            return false;
        }
    }
    if (out.fd < 0) {
        error = target + ": no free temporary name beside it";
        return false;
    }
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0 && ::fchmod(out.fd, st.st_mode & 07777) != 0) {
        error = system_error(temp.path);
        return false;
    }
    if (!write_all(out.fd, bytes) || ::fsync(out.fd) != 0) {
        error = system_error(temp.path);
        return false;
    }
    int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) {
        error = system_error(temp.path);
        return false;
    }
    return true;
}

// A second name for the data file in force, so it can be put back if the index cannot follow.
void link_backup(const std::string& target, TempFile& backup)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = temp_name(target, attempt, ".old");
        if (::link(target.c_str(), name.c_str()) == 0) {
            backup.path = name;
            return;
        }
        if (errno != EEXIST)
            return; // no hard links here: go on without the way back
    }
}

bool read_whole(const std::string& path, std::string& out, std::string& error)
{
    Fd in;
    in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) {
        error = system_error(path);
        return false;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = system_error(path);
            return false;
        }
        if (n == 0)
            return true;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

DatabasePaths database_paths(const std::string& dir)
{
    auto find = [&](const char* name) {
        return kit::platform::find_file_nocase(dir, name).value_or(kit::platform::join_path(dir, name));
    };
    return {find(door::joke_index_file_name), find(door::joke_data_file_name)};
}

bool write_database(const std::string& dir, const DatabaseImage& image, std::string& error)
{
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) {
        error = system_error(dir);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = dir + ": not a directory";
        return false;
    }
    DatabasePaths paths = database_paths(dir);
    TempFile data_temp, index_temp, backup;
    if (!write_temp(paths.data, image.data, data_temp, error) ||
        !write_temp(paths.index, image.index, index_temp, error))
        return false;

    bool data_existed = ::access(paths.data.c_str(), F_OK) == 0;
    if (data_existed)
        link_backup(paths.data, backup);
    if (::rename(data_temp.path.c_str(), paths.data.c_str()) != 0) {
        error = system_error(paths.data);
        return false;
    }
    data_temp.release();

    int rename_result;
    if (fail_index_rename_with != 0) {
        errno = fail_index_rename_with;
        rename_result = -1;
    } else {
        rename_result = ::rename(index_temp.path.c_str(), paths.index.c_str());
    }
    if (rename_result != 0) {
        error = system_error(paths.index);
        if (!backup.path.empty()) {
            if (::rename(backup.path.c_str(), paths.data.c_str()) == 0)
                backup.release();
        } else if (!data_existed) {
            ::unlink(paths.data.c_str());
        } else {
            error += " (and " + paths.data + " is already the new one)";
        }
        return false;
    }
    index_temp.release();

    Fd dir_fd;
    dir_fd.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd.fd >= 0)
        ::fsync(dir_fd.fd);
    return true;
}

bool read_database(const std::string& dir, DatabaseImage& image, DatabasePaths& paths, std::string& error)
{
    paths = database_paths(dir);
    return read_whole(paths.index, image.index, error) && read_whole(paths.data, image.data, error);
}

} // namespace jokes
