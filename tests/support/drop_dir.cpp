// Helpers of the drop-file tests.
#include "support/drop_dir.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace drop_test {

CleanEnvironment::CleanEnvironment()
{
    for (const char* name : {"TASK", "RA", "QUICK", "PCB", "BBS"}) {
        const char* v = std::getenv(name);
        saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
        ::unsetenv(name);
    }
}

CleanEnvironment::~CleanEnvironment()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

std::string fixture(std::string_view name)
{
    return read_file(std::string(SOURCE_DIR) + "/tests/fixtures/drop/" + std::string(name));
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void set_mtime(const std::string& path, std::int64_t seconds)
{
    timespec times[2]{};
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_sec = static_cast<time_t>(seconds);
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("utimensat failed on " + path);
}

void make_dir(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> raw_lines(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        out.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l;
    return out;
}

std::string with_line(std::string_view text, std::size_t n, const std::string& value)
{
    auto lines = raw_lines(text);
    lines.at(n - 1) = value + "\r\n";
    return joined(lines);
}

std::string with_values(std::string_view text, const std::map<std::size_t, std::string>& values)
{
    auto lines = raw_lines(text);
    for (const auto& [n, value] : values) {
        std::string& line = lines.at(n - 1);
        const std::size_t end = line.ends_with("\r\n") ? 2 : line.ends_with('\n') ? 1 : 0;
        line = value + line.substr(line.size() - end);
    }
    return joined(lines);
}

std::string without_line_end(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return std::string(line);
}

} // namespace drop_test
