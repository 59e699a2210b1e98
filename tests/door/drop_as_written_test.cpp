// DOOR.SYS and the other text drop files as Synchronet, WWIV 5 and ENiGMA write them: the form
// told by the file's length whatever line 1 holds, a byte-order mark before the first line, and
// a write-back that gives every value the session did not change back as it was read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "door/kit/drop/drop_files.hpp"
#include "door/kit/kit_state.hpp"
#include "support/drop_cases.hpp"
#include "support/drop_dir.hpp"

namespace {

using drop_test::DropCase;
using drop_test::fixture;
using drop_test::raw_lines;
using drop_test::read_file;
using drop_test::with_line;
using drop_test::with_values;
using drop_test::write_file;
using kit::DropFileType;

// The first `n` lines of a text.
std::string first_lines(const std::string& text, std::size_t n)
{
    auto lines = raw_lines(text);
    lines.resize(std::min(n, lines.size()));
    return drop_test::joined(lines);
}

class DropAsWritten : public ::testing::Test {
protected:
    drop_test::CleanEnvironment env;
    drop_test::CurrentTempDir dir;
};

// Each package's file is the form its length says; a session that changes nothing gets the file
// back byte for byte as the BBS wrote it.
TEST_F(DropAsWritten, DoorSysFormByLength)
{
    const std::string wwiv = fixture("door.sys.wwiv5");
    const DropCase cases[] = {
        {"WWIV 5: COM1 without a colon", "door.sys", wwiv,
         {.type = DropFileType::door_sys_long, .user = "Heinz Mueller", .port = 0, .speed = 38400, .node = 2,
          .minutes = 45},
         {}, {}},
        {"WWIV 5, a local login: COM0", "door.sys", with_line(wwiv, 1, "COM0"),
         {.type = DropFileType::door_sys_long, .user = "Heinz Mueller", .port = -1, .speed = 0, .node = 2,
          .minutes = 45},
         {}, {}},
        {"WWIV 5 cut after line 31: the short form", "door.sys", first_lines(wwiv, 31),
         {.type = DropFileType::door_sys_short, .user = "Heinz Mueller", .port = 0, .speed = 38400, .node = 2,
          .minutes = 45},
         {}, {}},
        {"Synchronet on a board with many lines: COM10:", "door.sys", fixture("DOOR.SYS.sbbs"),
         {.type = DropFileType::door_sys_long, .user = "Johann Zimmermann", .port = 9, .speed = 115200, .node = 11,
          .minutes = 60},
         {}, {}},
        {"ENiGMA, long names and a long location", "door.sys", fixture("DOOR.SYS.enigma"),
         {.type = DropFileType::door_sys_long, .user = "Maximilian Alexander Von Hohenzolle", .port = 0,
          .speed = 57600, .node = 3, .minutes = 256},
         {},
         {}},
        {"a port number of two digits without a colon", "door.sys", with_line(wwiv, 1, "COM12"),
         {.type = DropFileType::door_sys_long, .user = "Heinz Mueller", .port = 11, .speed = 38400, .node = 2,
          .minutes = 45},
         {}, {}},
        {"the five-line file", "door.sys", fixture("DOOR.SYS.five"),
         {.type = DropFileType::door_sys_five, .user = "Joe Caller", .port = 1, .speed = 19200, .minutes = 33},
         {}, {}},
        {"five lines of which the first is COM1, without a colon: a name", "door.sys",
         "COM1\r\n1\r\n2400\r\n10\r\nGR\r\n",
         {.type = DropFileType::door_sys_five, .user = "Com1", .port = 0, .speed = 2400, .minutes = 10},
         {}, {}},
    };
    for (const DropCase& c : cases)
        drop_test::check_drop_case(c);
}

// What the session changed goes back from its values; what it did not change goes back as the
// file held it, however long the text or however far out of the session's range the number.
TEST_F(DropAsWritten, UnchangedValuesGoBackAsRead)
{
    const std::string wwiv = fixture("door.sys.wwiv5");
    const std::string chain = fixture("CHAIN.TXT");
    const std::string long_name = "Maria Magdalena Lopez De Castro Y Villanueva"; // 44 characters
    const auto locked_out = [](kit::Session& s) {
        s.security_level = 0;
        s.locked_out = true;
    };
    const DropCase cases[] = {
        {"security level beyond 16 bits", "door.sys", with_line(wwiv, 15, "70000"), {}, {},
         {}},
        {"... and locked out by the system operator", "door.sys", with_line(wwiv, 15, "70000"), {}, locked_out,
         {{15, "0"}}},
        {"a node beyond 16 bits", "door.sys", with_line(wwiv, 4, "70000"), {}, {}, {}},
        {"a name of 44 characters", "door.sys", with_line(wwiv, 10, long_name), {}, {},
         {}},
        {"minutes used; a graphics line the door does not know stays", "door.sys", with_line(wwiv, 20, "7E"), {},
         [](kit::Session& s) { s.time_left = 25; }, {{18, "1500"}, {19, "25"}}},
        {"ANSI found by the probe", "door.sys", with_line(wwiv, 20, "NG"), {},
         [](kit::Session& s) { s.ansi_enabled = true; }, {{20, "GR"}}},
        {"a screen length with words after it", "door.sys", with_line(wwiv, 21, "25 lines"), {}, {},
         {}},
        {"CHAIN.TXT: a level with words before it", "CHAIN.TXT", with_line(chain, 11, "Level 50"), {}, {},
         {}},
        {"... and locked out", "CHAIN.TXT", with_line(chain, 11, "Level 50"), {}, locked_out,
         {{11, "0"}}},
        {"CHAIN.TXT: a long real name in capitals", "CHAIN.TXT",
         with_line(chain, 3, "MARIA MAGDALENA LOPEZ DE CASTRO Y VILLANUEVA"), {}, {}, {}},
        {"SFDOORS.DAT: a long name", "SFDOORS.DAT", with_line(fixture("SFDOORS.DAT"), 2, long_name), {}, {}, {}},
        {"five-line DOOR.SYS: a long name", "DOOR.SYS", with_line(fixture("DOOR.SYS.five"), 1, long_name), {}, {},
         {}},
    };
    for (const DropCase& c : cases)
        drop_test::check_drop_case(c);
}

// A byte-order mark before line 1 (an editor's UTF-8 file) is no part of line 1; the write-back
// puts it back where it was.
TEST_F(DropAsWritten, ByteOrderMarkBeforeTheFirstLine)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string text;
        drop_test::SessionValues read;
    };
    const Case cases[] = {
        {"door.sys", bom + fixture("door.sys.wwiv5"), {.type = DropFileType::door_sys_long, .user = "Heinz Mueller"}},
        {"DOOR.SYS", bom + with_line(fixture("DOOR.SYS.short"), 1, "COM1"),
         {.type = DropFileType::door_sys_short, .user = "John Q Smith", .port = 0}},
        {"DOOR.SYS", bom + fixture("DOOR.SYS.five"), {.type = DropFileType::door_sys_five, .user = "Joe Caller"}},
        {"CHAIN.TXT", bom + fixture("CHAIN.TXT"), {.type = DropFileType::chain_txt, .user = "John Smith"}},
        {"DORINFO1.DEF", bom + fixture("DORINFO1.DEF"),
         {.type = DropFileType::dorinfo, .user = "Jane Doe", .system = "THE ZANIBUS BOARD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        k.session.program_name = "zanibuss";
        write_file(c.name, c.text);
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        drop_test::expect_values(k, c.read);
        k.session.time_left = 7;
        ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files));
        const std::string after = read_file(c.name);
        EXPECT_TRUE(after.starts_with(bom)) << after.substr(0, 20);
        EXPECT_NE(after.substr(3, 3), bom);
        kit::Kit again;
        ASSERT_TRUE(kit::read_drop_file(again.session, again.drop, again.config)) << again.drop.error;
        EXPECT_EQ(again.session.user_name, *c.read.user);
    }
}

// The file as the door leaves it at the end of a session: read, the steps after reading (the
// name "Sysop" where the file named no sysop), what the session did, the write-back. Each line
// the session did not change goes back byte for byte; a number it changed keeps the form the
// line gave it.
TEST_F(DropAsWritten, WhatTheSessionDidNotChangeGoesBackByteForByte)
{
    const std::string sbbs = fixture("DOOR.SYS.sbbs");
    const std::string enigma = with_values(fixture("DOOR.SYS.enigma"), {{35, "sysop"}, {36, "maxh"}});
    struct Case {
        const char* what;
        const char* name;
        std::string text;
        std::function<void(kit::Session&)> session;
        std::map<std::size_t, std::string> written;
    };
    const auto minutes = [](int left) { return [left](kit::Session& s) { s.time_left = static_cast<std::int16_t>(left); }; };
    const Case cases[] = {
        {"Synchronet's DOOR.SYS without a sysop's name: line 35 stays empty", "DOOR.SYS",
         with_values(sbbs, {{35, ""}}), minutes(50), {{18, "3000"}, {19, "50"}}},
        {"... and the same file untouched by the session", "DOOR.SYS", with_values(sbbs, {{35, ""}}), {}, {}},
        {"Synchronet's 31-line DOOR.SYS", "DOOR.SYS", first_lines(sbbs, 31),
         minutes(50), {{18, "3000"}, {19, "50"}}},
        {"ENiGMA's sysop and alias in lower case", "DOOR.SYS", enigma, minutes(200), {{18, "12000"}, {19, "200"}}},
        {"Synchronet's CHAIN.TXT: seconds as an integer stay an integer", "CHAIN.TXT", fixture("CHAIN.TXT.sbbs"),
         minutes(43), {{16, "2580"}}},
        {"Mystic's CHAIN.TXT: seconds as an integer", "CHAIN.TXT", fixture("CHAIN.TXT.mystic"), minutes(43),
         {{16, "2580"}}},
        {"Mystic's DOOR.SYS: its empty lines stay empty", "DOOR.SYS", fixture("DOOR.SYS.mystic"), minutes(50),
         {{18, "3000"}, {19, "50"}}},
        {"CHAIN.TXT with seconds and two decimals keeps them", "CHAIN.TXT", fixture("CHAIN.TXT"), minutes(43),
         {{16, "    2580.00"}}},
        {"WWIV's CHAIN.TXT: seconds right-aligned in ten places", "chain.txt",
         with_values(fixture("chain.txt.lf"), {{16, "   2700.00"}}), minutes(9), {{16, "    540.00"}}},
        {"... and more digits than before", "chain.txt", with_values(fixture("chain.txt.lf"), {{16, " 2700.00"}}),
         minutes(1400), {{16, "84000.00"}}},
        {"CHAIN.TXT with one decimal and no blanks", "CHAIN.TXT", with_line(fixture("CHAIN.TXT"), 16, "2700.0"),
         minutes(43), {{16, "2580.0"}}},
        {"a number padded with zeros keeps its width", "door.sys",
         with_values(fixture("door.sys.wwiv5"), {{19, "0045"}, {15, " 50 "}}),
         [](kit::Session& s) { s.time_left = 25; s.security_level = 7; }, {{18, "1500"}, {19, "0025"}, {15, "  7 "}}},
        {"the five-line file's name in lower case", "DOOR.SYS", fixture("DOOR.SYS.five"),
         [](kit::Session& s) { s.ansi_enabled = false; }, {{5, "M"}}},
        {"SFDOORS.DAT: the name in capitals, the minutes changed", "SFDOORS.DAT", fixture("SFDOORS.DAT"), minutes(9),
         {{7, "9"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drop_test::CurrentTempDir sub;
        write_file(c.name, c.text);
        kit::Kit k;
        k.session.program_name = "zanibuss";
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        kit::apply_after_reading(k.session, k.drop, k.config);
        EXPECT_FALSE(k.session.sysop_name.empty()) << "the door always names the sysop";
        if (c.session)
            c.session(k.session);
        ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files)) << k.drop.error;
        EXPECT_TRUE(drop_test::written_back_as(c.text, read_file(c.name), c.written));
    }
}

// CALLINFO.BBS as Synchronet writes it has the node on line 35 (the date and time of the call
// before it, the door's number after it); a shorter file, or a 0 there, leaves the node to TASK,
// the configuration or 1.
TEST_F(DropAsWritten, CallinfoNodeOnLine35)
{
    const std::string sbbs = fixture("CALLINFO.BBS.sbbs");
    const auto first = [](const std::string& text, std::size_t n) {
        auto lines = raw_lines(text);
        lines.resize(n);
        return drop_test::joined(lines);
    };
    struct Case {
        const char* what;
        std::string text;
        const char* task; // TASK, or null
        std::uint16_t node;
    };
    const Case cases[] = {
        {"Synchronet's 36 lines", sbbs, nullptr, 7},
        {"... the file's node wins over TASK, as DOOR.SYS line 4 does", sbbs, "3", 7},
        {"node 12", with_values(sbbs, {{35, "12"}}), nullptr, 12},
        {"35 lines, the last the node", first(sbbs, 35), nullptr, 7},
        {"31 lines: no node in the file", first(sbbs, 31), nullptr, 1},
        {"31 lines and TASK", first(sbbs, 31), "3", 3},
        {"line 35 says 0", with_values(sbbs, {{35, "0"}}), nullptr, 1},
        {"35 lines of another writer, line 35 0", fixture("CALLINFO.BBS"), "5", 5},
        {"line 35 not a number", with_values(sbbs, {{35, "NODE"}}), "4", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drop_test::CurrentTempDir sub;
        if (c.task)
            ::setenv("TASK", c.task, 1);
        else
            ::unsetenv("TASK");
        write_file("CALLINFO.BBS", c.text);
        kit::Kit k;
        k.session.program_name = "zanibuss";
        kit::work_out_node_number(k.session, k.config);
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        drop_test::expect_values(k, {.type = DropFileType::callinfo, .node = c.node});
        ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files));
        EXPECT_EQ(read_file("CALLINFO.BBS"), c.text) << "never written back";
    }
}

// CALLINFO.BBS as Synchronet and WWIV 5 write it: Synchronet's COM0 on a telnet node, WWIV's
// port as a bare number.
TEST_F(DropAsWritten, CallinfoAsThePackagesWriteIt)
{
    const std::string wwiv = fixture("callinfo.bbs.wwiv5");
    const DropCase cases[] = {
        {"Synchronet", "CALLINFO.BBS", fixture("CALLINFO.BBS.sbbs"),
         {.type = DropFileType::callinfo, .user = "Heinz Mueller", .location = "Villingen, Bw", .port = -1,
          .speed = 115200, .node = 7, .security = 50, .minutes = 45, .ansi = true, .screen = 24},
         {}, {}},
        {"WWIV 5", "callinfo.bbs", wwiv,
         {.type = DropFileType::callinfo, .user = "Heinz Mueller", .location = " ", .port = 0, .speed = 38400,
          .security = 50, .minutes = 45, .ansi = true, .screen = 24},
         {}, {}},
        {"WWIV 5, a local login", "callinfo.bbs", with_values(wwiv, {{28, "LOCAL"}, {29, "0"}}),
         {.type = DropFileType::callinfo, .port = -1}, {}, {}},
        {"a port of two digits", "callinfo.bbs", with_values(wwiv, {{29, "12"}}),
         {.type = DropFileType::callinfo, .port = 11}, {}, {}},
    };
    for (const DropCase& c : cases)
        drop_test::check_drop_case(c);
}

// A Ctrl-Z is the end of a text file only where nothing but line ends follows it: inside a line
// (a name "Zed^ZName") it is one of the line's characters, and the file reads to its end.
TEST_F(DropAsWritten, CtrlZInsideALine)
{
    const std::string zed = "Zed\x1aName";
    const std::string wwiv = fixture("door.sys.wwiv5");
    struct Case {
        const char* name;
        std::string text;
        drop_test::SessionValues read;
    };
    const Case cases[] = {
        {"door.sys", with_values(wwiv, {{10, zed}}), {.type = DropFileType::door_sys_long, .user = "Zed\x1aname"}},
        {"DORINFO1.DEF", with_values(fixture("DORINFO1.DEF"), {{7, zed}}),
         {.type = DropFileType::dorinfo, .user = "Zed\x1aname Doe", .minutes = 45}},
        {"CHAIN.TXT", with_values(fixture("CHAIN.TXT"), {{3, zed}}), {.type = DropFileType::chain_txt, .user = "Zed\x1aname"}},
        {"SFDOORS.DAT", with_values(fixture("SFDOORS.DAT"), {{2, zed}}), {.type = DropFileType::sfdoors, .user = "Zed\x1aname"}},
        {"CALLINFO.BBS", with_values(fixture("CALLINFO.BBS.sbbs"), {{1, zed}}),
         {.type = DropFileType::callinfo, .user = "Zed\x1aname", .node = 7}},
        {"DOOR32.SYS", with_values(fixture("DOOR32.SYS"), {{6, zed}}), {.type = DropFileType::door32, .user = "Zed\x1aname"}},
        {"DOOR.SYS", with_values(fixture("DOOR.SYS.five"), {{1, zed}}), {.type = DropFileType::door_sys_five, .user = "Zed\x1aname"}},
        // Ctrl-Z at the start of a line with more after it.
        {"CHAIN.TXT", with_values(fixture("CHAIN.TXT"), {{2, "\x1a" "JOHNNY"}}), {.type = DropFileType::chain_txt, .alias = "\x1a" "johnny"}},
        // The end of the file: Ctrl-Z with only line ends and more Ctrl-Z after it.
        {"door.sys", wwiv + "\x1a", {.type = DropFileType::door_sys_long, .user = "Heinz Mueller"}},
        {"door.sys", wwiv + "\x1a\r\n\x1a\x1a\n", {.type = DropFileType::door_sys_long, .user = "Heinz Mueller"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + testing::PrintToString(c.text.substr(0, 40)));
        drop_test::CurrentTempDir sub;
        write_file(c.name, c.text);
        kit::Kit k;
        k.session.program_name = "zanibuss";
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        drop_test::expect_values(k, c.read);
        ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files));
        EXPECT_EQ(read_file(c.name), c.text) << "nothing changed: the file as it was";
    }
}

} // namespace
