// Helpers of the drop-file tests: a temporary directory made current for the test, fixture
// files, modification times, and the environment variables the search looks at.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace drop_test {

// A fresh directory under /tmp, made the current directory for as long as it lives.
using testing_files::CurrentTempDir;

// TASK, RA, QUICK, PCB and BBS unset for the test and restored afterwards.
class CleanEnvironment {
public:
    CleanEnvironment();
    ~CleanEnvironment();
    CleanEnvironment(const CleanEnvironment&) = delete;
    CleanEnvironment& operator=(const CleanEnvironment&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// A fixture file of tests/fixtures/drop.
std::string fixture(std::string_view name);
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view content);
// Sets the file's modification time to `seconds` since 1970.
void set_mtime(const std::string& path, std::int64_t seconds);
void make_dir(const std::string& path);

// The lines of a text, each with its line end.
std::vector<std::string> raw_lines(std::string_view text);

// The lines joined again.
std::string joined(const std::vector<std::string>& lines);

// The text with its line n (from 1) replaced by `value` and CR LF.
std::string with_line(std::string_view text, std::size_t n, const std::string& value);

// The text with the lines named (from 1) holding the values given, each with the line end it had.
std::string with_values(std::string_view text, const std::map<std::size_t, std::string>& values);

// A line's value: the line end removed.
std::string without_line_end(std::string_view line);

} // namespace drop_test
