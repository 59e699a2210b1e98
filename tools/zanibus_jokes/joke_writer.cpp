// Writing the database so that a door never sees half of it: temporary files, then renames.
#include "tools/zanibus_jokes/joke_writer.hpp"

#include <cerrno>
#include <cstring>

#include "platform/files.hpp"

namespace jokes {

namespace {

using kit::platform::FileSystem;

std::string system_error(const std::string& path)
{
    return path + ": " + std::strerror(errno);
}

// A file of ours under a temporary name; removed again unless handed over.
struct TempFile {
    const FileSystem& files;
    std::string path;
    explicit TempFile(const FileSystem& fs) : files(fs) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (!path.empty())
            files.remove(path);
    }
    void release() { path.clear(); }
};

std::string temp_name(const std::string& target, int attempt, const char* suffix)
{
    std::string dir = kit::platform::dir_part(target);
    std::string name = "." + kit::platform::base_part(target) + "." + std::to_string(kit::platform::process_id()) +
                       "." + std::to_string(attempt) + suffix;
    return kit::platform::join_path(dir, name);
}

// Writes `bytes` into a new file beside `target`, with target's permissions when it exists.
bool write_temp(const FileSystem& files, const std::string& target, std::string_view bytes, TempFile& temp,
                std::string& error)
{
    kit::platform::Fd out;
    for (int attempt = 0; attempt < 1000 && !out; ++attempt) {
        std::string name = temp_name(target, attempt, "");
        errno = 0;
        out = files.create(name, 0666);
        if (out)
            temp.path = name;
        else if (errno != EEXIST) {
            error = system_error(name);
            return false;
        }
    }
    if (!out) {
        error = target + ": no free temporary name beside it";
        return false;
    }
    auto st = kit::platform::file_status(target);
    if (st && files.set_mode(out.get(), st->mode) != 0) {
        error = system_error(temp.path);
        return false;
    }
    std::size_t done = 0;
    if (!files.write(out.get(), bytes, -1, done) || files.sync(out.get()) != 0) {
        error = system_error(temp.path);
        return false;
    }
    if (out.close() != 0) {
        error = system_error(temp.path);
        return false;
    }
    return true;
}

// A second name for the data file in force, so it can be put back if the index cannot follow.
void link_backup(const FileSystem& files, const std::string& target, TempFile& backup)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = temp_name(target, attempt, ".old");
        errno = 0;
        if (files.link(target, name) == 0) {
            backup.path = name;
            return;
        }
        if (errno != EEXIST)
            return; // no hard links here: go on without the way back
    }
}

bool read_whole(const std::string& path, std::string& out, std::string& error)
{
    const kit::platform::FileRead r = kit::platform::read_whole_file(path, out);
    if (r.error == 0)
        return true;
    errno = r.error;
    error = system_error(path);
    return false;
}

} // namespace

DatabasePaths database_paths(const std::string& dir)
{
    auto find = [&](const char* name) {
        return kit::platform::find_file_nocase(dir, name).value_or(kit::platform::join_path(dir, name));
    };
    return {find(door::joke_index_file_name), find(door::joke_data_file_name)};
}

bool write_database(const std::string& dir, const DatabaseImage& image, std::string& error, const FileSystem& files)
{
    auto st = kit::platform::file_status(dir);
    if (!st) {
        error = system_error(dir);
        return false;
    }
    if (!st->directory) {
        error = dir + ": not a directory";
        return false;
    }
    DatabasePaths paths = database_paths(dir);
    TempFile data_temp(files), index_temp(files), backup(files);
    if (!write_temp(files, paths.data, image.data, data_temp, error) ||
        !write_temp(files, paths.index, image.index, index_temp, error))
        return false;

    bool data_existed = kit::platform::exists(paths.data);
    if (data_existed)
        link_backup(files, paths.data, backup);
    if (files.rename(data_temp.path, paths.data) != 0) {
        error = system_error(paths.data);
        return false;
    }
    data_temp.release();

    if (files.rename(index_temp.path, paths.index) != 0) {
        error = system_error(paths.index);
        if (!backup.path.empty()) {
            if (files.rename(backup.path, paths.data) == 0)
                backup.release();
        } else if (!data_existed) {
            files.remove(paths.data);
        } else {
            error += " (and " + paths.data + " is already the new one)";
        }
        return false;
    }
    index_temp.release();

    kit::platform::sync_directory(dir);
    return true;
}

bool read_database(const std::string& dir, DatabaseImage& image, DatabasePaths& paths, std::string& error)
{
    paths = database_paths(dir);
    return read_whole(paths.index, image.index, error) && read_whole(paths.data, image.data, error);
}

} // namespace jokes
