// Writing the database so that a door never sees half of it: temporary files, then renames.
#include "tools/zanibus_jokes/joke_writer.hpp"

#include <cerrno>
#include <cstring>

#include "platform/files.hpp"

namespace jokes {

using kit::platform::FileSystem;

namespace {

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

// A new file beside `target` for writing, with target's permissions when it exists.
kit::platform::Fd create_temp(const FileSystem& files, const std::string& target, std::string& temp_path,
                              std::string& error)
{
    kit::platform::Fd out;
    for (int attempt = 0; attempt < 1000 && !out; ++attempt) {
        std::string name = temp_name(target, attempt, "");
        errno = 0;
        out = files.create(name, 0666);
        if (out)
            temp_path = name;
        else if (errno != EEXIST) {
            error = system_error(name);
            return out;
        }
    }
    if (!out) {
        error = target + ": no free temporary name beside it";
        return out;
    }
    auto st = kit::platform::file_status(target);
    if (st && files.set_mode(out.get(), st->mode) != 0) {
        error = system_error(temp_path);
        out.reset();
    }
    return out;
}

// Writes out what `buffer` holds and empties it.
bool write_out(const FileSystem& files, const kit::platform::Fd& fd, std::string& buffer, const std::string& path,
               std::string& error)
{
    std::size_t done = 0;
    if (!buffer.empty() && !files.write(fd.get(), buffer, -1, done)) {
        error = system_error(path);
        return false;
    }
    buffer.clear();
    return true;
}

// Everything written, flushed to the disk and closed.
bool finish_temp(const FileSystem& files, kit::platform::Fd& fd, std::string& buffer, const std::string& path,
                 std::string& error)
{
    if (!write_out(files, fd, buffer, path, error))
        return false;
    if (files.sync(fd.get()) != 0 || fd.close() != 0) {
        error = system_error(path);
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
    return {find(joke_files::joke_index_file_name), find(joke_files::joke_data_file_name)};
}

DatabaseWriter::DatabaseWriter(const FileSystem& files) : files_(files) {}

DatabaseWriter::~DatabaseWriter()
{
    // Not committed: the directory keeps what it held.
    data_out_.reset();
    index_out_.reset();
    for (const std::string* path : {&data_temp_, &index_temp_})
        if (!path->empty())
            files_.remove(*path);
}

bool DatabaseWriter::open(const std::string& dir, std::string& error)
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
    dir_ = dir;
    paths_ = database_paths(dir);
    data_out_ = create_temp(files_, paths_.data, data_temp_, error);
    if (!data_out_)
        return false;
    index_out_ = create_temp(files_, paths_.index, index_temp_, error);
    return static_cast<bool>(index_out_);
}

bool DatabaseWriter::write_pending(std::size_t at_least, std::string& error)
{
    if (pending_.data.size() >= at_least) {
        const std::size_t bytes = pending_.data.size();
        if (!write_out(files_, data_out_, pending_.data, data_temp_, error))
            return false;
        data_written_ += static_cast<std::int64_t>(bytes);
    }
    return pending_.index.size() < at_least || write_out(files_, index_out_, pending_.index, index_temp_, error);
}

bool DatabaseWriter::add(const Joke& joke, std::string& error)
{
    return encode_joke(joke, pending_, data_written_, error) && write_pending(buffer_size, error);
}

bool DatabaseWriter::add_image(const DatabaseImage& image, std::string& error)
{
    pending_.data += image.data;
    pending_.index += image.index;
    return write_pending(buffer_size, error);
}

bool DatabaseWriter::commit(std::string& error)
{
    const std::size_t data_bytes = pending_.data.size();
    if (!finish_temp(files_, data_out_, pending_.data, data_temp_, error) ||
        !finish_temp(files_, index_out_, pending_.index, index_temp_, error))
        return false;
    data_written_ += static_cast<std::int64_t>(data_bytes);

    TempFile backup(files_);
    bool data_existed = kit::platform::exists(paths_.data);
    if (data_existed)
        link_backup(files_, paths_.data, backup);
    if (files_.rename(data_temp_, paths_.data) != 0) {
        error = system_error(paths_.data);
        return false;
    }
    data_temp_.clear();

    if (files_.rename(index_temp_, paths_.index) != 0) {
        error = system_error(paths_.index);
        if (!backup.path.empty()) {
            if (files_.rename(backup.path, paths_.data) == 0)
                backup.release();
        } else if (!data_existed) {
            files_.remove(paths_.data);
        } else {
            error += " (and " + paths_.data + " is already the new one)";
        }
        return false;
    }
    index_temp_.clear();

    kit::platform::sync_directory(dir_);
    return true;
}

bool write_database(const std::string& dir, const DatabaseImage& image, std::string& error, const FileSystem& files)
{
    DatabaseWriter writer(files);
    return writer.open(dir, error) && writer.add_image(image, error) && writer.commit(error);
}

bool read_database(const std::string& dir, DatabaseImage& image, DatabasePaths& paths, std::string& error)
{
    paths = database_paths(dir);
    return read_whole(paths.index, image.index, error) && read_whole(paths.data, image.data, error);
}

} // namespace jokes
