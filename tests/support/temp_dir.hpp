// Temporary directories and whole-file reads and writes for the tests.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace testing_files {

// A fresh directory under /tmp that lives as long as the value; removed with everything in it
// (its own permissions given back first, for tests that take them away).
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(std::string_view name) const;
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const; // "" when missing
    bool exists(std::string_view name) const;
};

// A fresh directory under /tmp, made the current directory; the old one is current again and
// the directory is removed when it goes.
class CurrentTempDir {
public:
    CurrentTempDir();
    ~CurrentTempDir();
    CurrentTempDir(const CurrentTempDir&) = delete;
    CurrentTempDir& operator=(const CurrentTempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_cwd_;
};

// The whole file; "" when it cannot be read.
std::string read_file(const std::string& path);
// Replaces the file's content with `bytes`.
void write_file(const std::string& path, std::string_view bytes);
// The names in a directory, "." and ".." left out.
std::set<std::string> directory_entries(const std::string& dir);

} // namespace testing_files
