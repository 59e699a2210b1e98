// Temporary directories and whole-file reads and writes for the tests.
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace testing_files {

namespace {

std::string make_temp_dir()
{
    char tmpl[] = "/tmp/zanibuss-test-XXXXXX";
    if (!::mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

} // namespace

TempDir::TempDir() : path(make_temp_dir()) {}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
}

std::string TempDir::file(std::string_view name) const { return path + "/" + std::string(name); }

void TempDir::write(std::string_view name, std::string_view bytes) const { write_file(file(name), bytes); }

std::string TempDir::read(std::string_view name) const { return read_file(file(name)); }

bool TempDir::exists(std::string_view name) const { return std::filesystem::exists(file(name)); }

CurrentTempDir::CurrentTempDir() : path_(make_temp_dir())
{
    old_cwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

CurrentTempDir::~CurrentTempDir()
{
    std::error_code ec;
    std::filesystem::current_path(old_cwd_, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> directory_entries(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string n = e->d_name; n != "." && n != "..")
                names.insert(n);
        ::closedir(d);
    }
    return names;
}

} // namespace testing_files
