// Drop-file cases for the tests: a file as the BBS wrote it, the session values reading it must
// give, what the session does before it ends, and the lines the write-back must change. One
// runner reads, ends and writes back each case in a directory of its own and checks the file
// line by line.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "door/kit/kit_state.hpp"

namespace drop_test {

// Session values (and what the reader keeps for the write-back) that a file must give; only
// those that are set are checked.
struct SessionValues {
    std::optional<kit::DropFileType> type{};
    std::optional<std::string> file_name{};  // drop_file_name
    std::optional<std::string> file_dir{};   // drop_file_dir
    std::optional<std::string> user{};
    std::optional<std::string> alias{};
    std::optional<std::string> location{};
    std::optional<std::string> sysop{};
    std::optional<std::string> system{};
    std::optional<std::int16_t> port{};
    std::optional<std::uint32_t> speed{};
    std::optional<std::uint16_t> node{};
    std::optional<std::uint16_t> security{};
    std::optional<int> minutes{};            // time_left
    std::optional<bool> ansi{};
    std::optional<bool> avatar{};
    std::optional<bool> rip{};
    std::optional<std::uint16_t> screen{};
    std::optional<int> door32_comm_type{};
    std::optional<int> door32_handle{};
    std::optional<bool> sfdoors_optional{};
};

// Checks the values that are set against the kit's session and drop-file memory.
void expect_values(const kit::Kit& kit, const SessionValues& values);

// The file after the write-back against what the BBS wrote: as many lines, the lines in
// `changed` (from 1) holding the values given with the line end the BBS gave that line (CR LF
// where it had none, so an LF file stays an LF file), every other line byte for byte as read.
::testing::AssertionResult written_back_as(std::string_view before, std::string_view after,
                                           const std::map<std::size_t, std::string>& changed);

// One drop file from reading to the write-back.
struct DropCase {
    std::string what;
    std::string name;                                // the file's name, as the BBS gave it
    std::string text;                                // the file as the BBS wrote it
    SessionValues read;                              // what reading it gives
    std::function<void(kit::Session&)> session_end;  // what the session did (may be empty)
    std::map<std::size_t, std::string> written;      // the lines the write-back changes
};

// Reads the case's file in a fresh current directory, checks the values, ends the session as the
// case says and writes the file back; then checks the lines, that no other file was made, and
// that a file written back reads again as the session left it.
void check_drop_case(const DropCase& c);

} // namespace drop_test
