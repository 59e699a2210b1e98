// Each text drop file read as a BBS writes it and written back: the session values it gives, and
// line by line what the write-back changes and what it leaves as it was.
#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

#include "door/kit/drop/drop_files.hpp"
#include "door/kit/kit_state.hpp"
#include "platform/files.hpp"
#include "support/drop_dir.hpp"
#include "support/failing_files.hpp"

namespace {

using drop_test::fixture;
using drop_test::raw_lines;
using drop_test::with_line;
using drop_test::read_file;
using drop_test::write_file;

class DropFormats : public ::testing::Test {
protected:
    drop_test::CleanEnvironment env;
    drop_test::CurrentTempDir dir;
    kit::Kit kit;

    void SetUp() override { kit.session.program_name = "zanibuss"; }

    // Puts the fixture in the current directory under the BBS's name and reads it.
    void read(std::string_view fixture_name, const std::string& name)
    {
        write_file(name, fixture(fixture_name));
        ASSERT_TRUE(kit::read_drop_file(kit)) << kit.drop.error;
        kit.session.drop_line_speed = kit.session.line_speed;
    }

    // Writes the file back and checks it line by line against what was read: the lines in
    // `changed` hold the given values with the line end the BBS gave that line (so an LF file
    // stays an LF file), every other line is exactly as read.
    void expect_written_back(const std::string& name, const std::string& before,
                             const std::map<std::size_t, std::string>& changed)
    {
        ASSERT_TRUE(kit::write_back_drop_file(kit));
        auto old_lines = raw_lines(before);
        auto new_lines = raw_lines(read_file(name));
        ASSERT_EQ(new_lines.size(), old_lines.size());
        for (std::size_t i = 0; i < new_lines.size(); ++i) {
            auto c = changed.find(i + 1);
            if (c != changed.end())
                EXPECT_EQ(new_lines[i], c->second + (old_lines[i].ends_with("\r\n") ? "\r\n"
                                                     : old_lines[i].ends_with('\n') ? "\n"
                                                                                     : "\r\n"))
                    << "line " << i + 1;
            else
                EXPECT_EQ(new_lines[i], old_lines[i]) << "line " << i + 1;
        }
    }
};

TEST_F(DropFormats, DoorSysLongFormReadAndWrittenBack)
{
    read("DOOR.SYS.long", "DOOR.SYS");
    const kit::Session& s = kit.session;
    EXPECT_EQ(s.drop_file_type, kit::DropFileType::door_sys_long);
    EXPECT_EQ(s.drop_file_name, "./DOOR.SYS");
    EXPECT_EQ(s.drop_file_dir, ".");
    EXPECT_EQ(s.port_number, 1);
    EXPECT_EQ(s.node_number, 3);
    EXPECT_EQ(s.line_speed, 38400u);
    EXPECT_EQ(s.user_name, "John Q Smith");
    EXPECT_EQ(s.location, "SPRINGFIELD, IL");
    EXPECT_EQ(s.security_level, 50);
    EXPECT_EQ(s.time_left, 45);
    EXPECT_TRUE(s.ansi_enabled);
    EXPECT_FALSE(s.rip_enabled);
    EXPECT_EQ(s.screen_length, 24);
    EXPECT_EQ(s.sysop_name, "Hans Zander");
    EXPECT_EQ(s.user_alias, "Johnny");

    // The session as the end leaves it: locked out with 30 minutes.
    kit.session.security_level = 0;
    kit.session.time_left = 30;
    expect_written_back("DOOR.SYS", fixture("DOOR.SYS.long"),
                        {{1, "COM2:"}, {4, "3"}, {5, "38400"}, {10, "JOHN Q SMITH"},
                         {11, "SPRINGFIELD, IL"}, {15, "0"}, {18, "1800"}, {19, "30"}, {20, "GR"},
                         {21, "24"}, {35, "Hans Zander"}, {36, "JOHNNY"}});
}

TEST_F(DropFormats, DoorSysShortFormKeepsItsLength)
{
    read("DOOR.SYS.short", "DOOR.SYS");
    EXPECT_EQ(kit.session.drop_file_type, kit::DropFileType::door_sys_short);
    EXPECT_EQ(kit.session.sysop_name, ""); // line 35 is not there
    kit.session.rip_enabled = true;
    expect_written_back("DOOR.SYS", fixture("DOOR.SYS.short"),
                        {{1, "COM2:"}, {4, "3"}, {5, "38400"}, {10, "JOHN Q SMITH"},
                         {11, "SPRINGFIELD, IL"}, {15, "50"}, {18, "2700"}, {19, "45"}, {20, "RIP"},
                         {21, "24"}});
}

TEST_F(DropFormats, DoorSysOfThirtyLinesIsRefused)
{
    write_file("DOOR.SYS", fixture("DOOR.SYS.30"));
    EXPECT_FALSE(kit::read_drop_file(kit));
    EXPECT_NE(kit.drop.error.find("line 31"), std::string::npos) << kit.drop.error;
    EXPECT_NE(kit.drop.error.find("DOOR.SYS"), std::string::npos) << kit.drop.error;
}

TEST_F(DropFormats, LowerCaseDoorSysWithLfLinesFromALocalLogin)
{
    read("door.sys.lf", "door.sys");
    const kit::Session& s = kit.session;
    EXPECT_EQ(s.drop_file_name, "./door.sys");
    EXPECT_EQ(s.port_number, -1);
    EXPECT_EQ(s.line_speed, 0u); // COM0: although line 2 says 2400
    EXPECT_EQ(s.node_number, 1);
    expect_written_back("door.sys", fixture("door.sys.lf"),
                        {{1, "COM0:"}, {4, "1"}, {5, "N"}, {10, "JOHN Q SMITH"},
                         {11, "SPRINGFIELD, IL"}, {15, "50"}, {18, "2700"}, {19, "45"}, {20, "GR"},
                         {21, "24"}, {35, "Hans Zander"}, {36, "JOHNNY"}});
    EXPECT_NE(::access("DOOR.SYS", F_OK), 0) << "the BBS's own name is kept";
}

TEST_F(DropFormats, DoorSysLine5FormsOfTheSpeed)
{
    struct Case {
        const char* line2;
        const char* line5;
        std::uint32_t speed;
        const char* written;
    };
    const Case cases[] = {
        {"2400", "N", 2400, "N"},
        {"2400", "y", 19200, "y"}, // the speed is the file's: the line goes back as written
        {"2400", "57600", 57600, "57600"},
        {"9600", "no", 9600, "no"},
    };
    for (const Case& c : cases) {
        auto lines = raw_lines(fixture("DOOR.SYS.short"));
        lines[1] = std::string(c.line2) + "\r\n";
        lines[4] = std::string(c.line5) + "\r\n";
        std::string text;
        for (auto& l : lines)
            text += l;
        write_file("DOOR.SYS", text);
        ASSERT_TRUE(kit::read_drop_file(kit)) << kit.drop.error;
        EXPECT_EQ(kit.session.line_speed, c.speed) << c.line5;
        ASSERT_TRUE(kit::write_back_drop_file(kit));
        EXPECT_EQ(raw_lines(read_file("DOOR.SYS"))[4], std::string(c.written) + "\r\n") << c.line5;
        EXPECT_EQ(raw_lines(read_file("DOOR.SYS"))[1], std::string(c.line2) + "\r\n");
    }
}

TEST_F(DropFormats, DoorSysConferenceListOverSeveralLinesIsPassedOverAndKept)
{
    auto lines = raw_lines(fixture("DOOR.SYS.long"));
    // Line 23 runs on over two more lines before the current conference.
    lines[22] = "1,2,3,4,5,\r\n";
    lines.insert(lines.begin() + 23, {"6,7,8,\r\n", "9,10\r\n"});
    std::string text;
    for (auto& l : lines)
        text += l;
    write_file("DOOR.SYS", text);
    ASSERT_TRUE(kit::read_drop_file(kit)) << kit.drop.error;
    EXPECT_EQ(kit.session.drop_file_type, kit::DropFileType::door_sys_long);
    EXPECT_EQ(kit.session.user_alias, "Johnny"); // line 36 counted after the run
    EXPECT_EQ(kit.session.sysop_name, "Hans Zander");
    ASSERT_TRUE(kit::write_back_drop_file(kit));
    // The run goes back as it was; line 35, the sysop's name, is the only one re-written.
    auto out = raw_lines(read_file("DOOR.SYS"));
    ASSERT_EQ(out.size(), lines.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], i == 36 ? "Hans Zander\r\n" : lines[i]) << "physical line " << i + 1;
}

TEST_F(DropFormats, FiveLineDoorSys)
{
    read("DOOR.SYS.five", "DOOR.SYS");
    const kit::Session& s = kit.session;
    EXPECT_EQ(s.drop_file_type, kit::DropFileType::door_sys_five);
    EXPECT_EQ(s.user_name, "Joe Caller");
    EXPECT_EQ(s.port_number, 1);
    EXPECT_EQ(s.line_speed, 19200u);
    EXPECT_EQ(s.time_left, 33);
    EXPECT_TRUE(s.ansi_enabled);
    kit.session.time_left = 20;
    kit.session.ansi_enabled = false;
    expect_written_back("DOOR.SYS", fixture("DOOR.SYS.five"),
                        {{1, "Joe Caller"}, {2, "2"}, {3, "19200"}, {4, "20"}, {5, "M"}});
}

TEST_F(DropFormats, FiveLineDoorSysWrittenForALocalSessionReadsBackAsLocal)
{
    write_file("DOOR.SYS", "SYSOP\r\n0\r\n0\r\n60\r\nGR\r\n");
    ASSERT_TRUE(kit::read_drop_file(kit)) << kit.drop.error;
    EXPECT_EQ(kit.session.port_number, -1);
    kit.session.ansi_enabled = false;
    ASSERT_TRUE(kit::write_back_drop_file(kit));
    EXPECT_EQ(read_file("DOOR.SYS"), "Sysop\r\n0\r\n0\r\n60\r\nM\r\n");
    kit::Kit again;
    ASSERT_TRUE(kit::read_drop_file(again)) << again.drop.error;
    EXPECT_EQ(again.session.port_number, -1);
    EXPECT_EQ(again.session.line_speed, 0u);
}

TEST_F(DropFormats, DorinfoIsReadAndNotWrittenBack)
{
    read("DORINFO1.DEF", "DORINFO1.DEF");
    const kit::Session& s = kit.session;
    EXPECT_EQ(s.drop_file_type, kit::DropFileType::dorinfo);
    EXPECT_EQ(s.system_name, "THE ZANIBUS BOARD");
    EXPECT_EQ(s.sysop_name, "Hans Zander");
    EXPECT_EQ(s.port_number, 0);
    EXPECT_EQ(s.line_speed, 38400u);
    EXPECT_EQ(s.user_name, "Jane Doe");
    EXPECT_EQ(s.location, "Springfield, Il");
    EXPECT_TRUE(s.ansi_enabled);
    EXPECT_EQ(s.security_level, 100);
    EXPECT_EQ(s.time_left, 45);
    kit.session.time_left = 1;
    EXPECT_TRUE(kit::write_back_drop_file(kit));
    EXPECT_EQ(read_file("DORINFO1.DEF"), fixture("DORINFO1.DEF"));
}

TEST_F(DropFormats, DorinfoNamesAndLocalPort)
{
    // Empty last names, COM0 (no port), TTY, long names cut.
    write_file("DORINFO1.DEF", "BOARD\r\nSYSOP\r\n\r\nCOM0\r\n2400 BAUD,N,8,1\r\n 0\r\n"
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n\r\nX\r\n0\r\n10\r\n5\r\n");
    ASSERT_TRUE(kit::read_drop_file(kit)) << kit.drop.error;
    EXPECT_EQ(kit.session.sysop_name, "Sysop");
    EXPECT_EQ(kit.session.user_name, "Abcdefghijklmnopq");
    EXPECT_EQ(kit.session.port_number, -1);
    EXPECT_EQ(kit.session.line_speed, 0u);
    EXPECT_FALSE(kit.session.ansi_enabled);
}

TEST_F(DropFormats, ChainTxtReadAndWrittenBack)
{
    read("CHAIN.TXT", "CHAIN.TXT");
    const kit::Session& s = kit.session;
    EXPECT_EQ(s.drop_file_type, kit::DropFileType::chain_txt);
    EXPECT_EQ(s.user_alias, "Johnny");
    EXPECT_EQ(s.user_name, "John Smith");
    EXPECT_EQ(s.screen_length, 24);
    EXPECT_EQ(s.security_level, 50);
    EXPECT_TRUE(s.ansi_enabled);
    EXPECT_EQ(s.time_left, 45);
    EXPECT_EQ(s.line_speed, 38400u);
    EXPECT_EQ(s.port_number, 1);
    kit.session.time_left = 12;
    expect_written_back("CHAIN.TXT", fixture("CHAIN.TXT"),
                        {{3, "John Smith"}, {11, "50"}, {14, "1"}, {15, "1"}, {16, "    720.00"},
                         {20, "38400"}, {21, "2"}});
}

TEST_F(DropFormats, LowerCaseChainTxtOfALocalLogin)
{
    auto lines = raw_lines(fixture("chain.txt.lf"));
    lines[15] = "3599.00\n";
    lines[19] = "KB\n";
    lines[20] = "0\n";
    std::string text;
    for (auto& l : lines)
        text += l;
    write_file("chain.txt", text);
    ASSERT_TRUE(kit::read_drop_file(kit)) << kit.drop.error;
    EXPECT_EQ(kit.session.time_left, 59);
    EXPECT_EQ(kit.session.line_speed, 0u);
    EXPECT_EQ(kit.session.port_number, -1);
    kit.session.time_left = 58;
    expect_written_back("chain.txt", text, {{3, "John Smith"}, {16, "    3480.00"}});
}

TEST_F(DropFormats, SfdoorsWithItsOptionalLines)
{
    read("SFDOORS.DAT", "SFDOORS.DAT");
    const kit::Session& s = kit.session;
    EXPECT_EQ(s.drop_file_type, kit::DropFileType::sfdoors);
    EXPECT_EQ(s.user_name, "John Smith");
    EXPECT_EQ(s.line_speed, 38400u);
    EXPECT_EQ(s.port_number, 1);
    EXPECT_EQ(s.time_left, 45);
    EXPECT_TRUE(s.ansi_enabled);
    EXPECT_EQ(s.security_level, 50);
    EXPECT_EQ(s.node_number, 4);
    EXPECT_EQ(s.location, "Springfield, Il");
    EXPECT_TRUE(kit.drop.sfdoors_optional_present);
    EXPECT_FALSE(s.rip_enabled);
    kit.session.rip_enabled = true;
    kit.session.time_left = 44;
    expect_written_back("SFDOORS.DAT", fixture("SFDOORS.DAT"),
                        {{2, "John Smith"}, {5, "38400"}, {6, "2"}, {7, "44"}, {10, "TRUE"},
                         {11, "50"}, {24, "4"}, {34, "TRUE"}});
}

TEST_F(DropFormats, SfdoorsLayoutUnderAnotherNameWithoutOptionalLines)
{
    read("SFDOORS.DAT.32", "SFMESS.DAT");
    EXPECT_EQ(kit.session.drop_file_type, kit::DropFileType::sfdoors);
    EXPECT_FALSE(kit.drop.sfdoors_optional_present);
    kit.session.ansi_enabled = false;
    expect_written_back("SFMESS.DAT", fixture("SFDOORS.DAT.32"),
                        {{2, "John Smith"}, {5, "38400"}, {6, "2"}, {7, "45"}, {10, "FALSE"},
                         {11, "50"}, {24, "4"}});
}

TEST_F(DropFormats, CallinfoIsReadAndNotWrittenBack)
{
    read("CALLINFO.BBS", "CALLINFO.BBS");
    const kit::Session& s = kit.session;
    EXPECT_EQ(s.drop_file_type, kit::DropFileType::callinfo);
    EXPECT_EQ(s.user_name, "John Smith");
    EXPECT_EQ(s.location, "Springfield, Il");
    EXPECT_EQ(s.security_level, 50);
    EXPECT_EQ(s.time_left, 45);
    EXPECT_TRUE(s.ansi_enabled);
    EXPECT_EQ(s.screen_length, 24);
    EXPECT_EQ(s.port_number, 1);
    EXPECT_EQ(s.line_speed, 38400u);
    kit.session.time_left = 3;
    EXPECT_TRUE(kit::write_back_drop_file(kit));
    EXPECT_EQ(read_file("CALLINFO.BBS"), fixture("CALLINFO.BBS"));
}

TEST_F(DropFormats, Door32SysIsReadAndNotWrittenBack)
{
    read("DOOR32.SYS", "door32.sys");
    const kit::Session& s = kit.session;
    EXPECT_EQ(s.drop_file_type, kit::DropFileType::door32);
    EXPECT_EQ(kit.drop.door32_comm_type, 2);
    EXPECT_EQ(kit.drop.door32_handle, 7);
    EXPECT_EQ(s.line_speed, 115200u);
    EXPECT_EQ(s.user_name, "John Smith");
    EXPECT_EQ(s.user_alias, "Johnny");
    EXPECT_EQ(s.security_level, 50);
    EXPECT_EQ(s.time_left, 45);
    EXPECT_TRUE(s.ansi_enabled);
    EXPECT_FALSE(s.avatar_enabled);
    EXPECT_EQ(s.node_number, 4);
    EXPECT_TRUE(kit::write_back_drop_file(kit));
    EXPECT_EQ(read_file("door32.sys"), fixture("DOOR32.SYS"));
}

TEST_F(DropFormats, Door32SysTimeInSecondsEmulationsAndLocal)
{
    struct Case {
        const char* comm;
        const char* time;
        const char* emulation;
        int time_left;
        bool ansi, avatar, rip;
        std::uint32_t speed;
    };
    const Case cases[] = {
        {"0", "2700", "0", 45, false, false, false, 0},
        {"1", "1440", "2", 1440, true, true, false, 115200},
        {"2", "1441", "3", 24, true, false, true, 115200},
        {"2", "30", "4", 30, true, false, false, 115200},
    };
    for (const Case& c : cases) {
        write_file("DOOR32.SYS", std::string(c.comm) + "\n7\n115200\nBBS\n17\nJOHN SMITH\nJS\n50\n" +
                                     c.time + "\n" + c.emulation + "\n4\n");
        ASSERT_TRUE(kit::read_drop_file(kit)) << kit.drop.error;
        EXPECT_EQ(kit.session.time_left, c.time_left) << c.time;
        EXPECT_EQ(kit.session.ansi_enabled, c.ansi) << c.emulation;
        EXPECT_EQ(kit.session.avatar_enabled, c.avatar) << c.emulation;
        EXPECT_EQ(kit.session.rip_enabled, c.rip) << c.emulation;
        EXPECT_EQ(kit.session.line_speed, c.speed) << c.comm;
    }
}

TEST_F(DropFormats, WhatFollowsTheLinesReadIsKept)
{
    // Some writers add lines after the last one read, or end the text with Ctrl-Z.
    std::string text = fixture("CHAIN.TXT") + "EXTRA LINE 31\r\n\x1a";
    write_file("CHAIN.TXT", text);
    ASSERT_TRUE(kit::read_drop_file(kit)) << kit.drop.error;
    ASSERT_TRUE(kit::write_back_drop_file(kit));
    std::string expected = text;
    expected.replace(expected.find("JOHN SMITH"), 10, "John Smith");
    EXPECT_EQ(read_file("CHAIN.TXT"), expected);
}

TEST_F(DropFormats, AVeryLongKeptLineGoesBackWhole)
{
    auto lines = raw_lines(fixture("DOOR.SYS.long"));
    lines[22] = std::string(10000, '7') + "\r\n"; // line 23, kept
    lines[9] = std::string(10000, 'x') + "\r\n";  // line 10, the user's name
    std::string text;
    for (auto& l : lines)
        text += l;
    write_file("DOOR.SYS", text);
    ASSERT_TRUE(kit::read_drop_file(kit)) << kit.drop.error;
    EXPECT_EQ(kit.session.user_name, "X" + std::string(34, 'x'));
    ASSERT_TRUE(kit::write_back_drop_file(kit));
    auto out = raw_lines(read_file("DOOR.SYS"));
    ASSERT_EQ(out.size(), 52u);
    EXPECT_EQ(out[22], lines[22]);
    EXPECT_EQ(out[9], std::string(10000, 'X') + "\r\n"); // not cut: upper case, as DOOR.SYS has it
}

TEST_F(DropFormats, FailedWriteBackLeavesTheOldFile)
{
    read("DOOR.SYS.long", "DOOR.SYS");
    kit.session.time_left = 1;
    kit.files = testing_files::failing_files(1, true); // every file call fails
    EXPECT_FALSE(kit::write_back_drop_file(kit));
    kit.files = kit::platform::real_file_system();
    EXPECT_EQ(read_file("DOOR.SYS"), fixture("DOOR.SYS.long"));
    EXPECT_NE(kit.drop.error.find("/DOOR.SYS: not written back: "), std::string::npos) << kit.drop.error;

    // The new file beside it cannot be made: the file is rewritten in place.
    kit.files = testing_files::failing_files(1);
    EXPECT_TRUE(kit::write_back_drop_file(kit));
    kit.files = kit::platform::real_file_system();
    EXPECT_EQ(raw_lines(read_file("DOOR.SYS"))[18], "1\r\n");
}

TEST_F(DropFormats, WrittenBackWhereItWasReadAfterAChangeOfDirectory)
{
    // DoorDir makes another directory current after start-up; the write-back still finds the file.
    read("DOOR.SYS.short", "DOOR.SYS");
    kit.session.time_left = 7;
    drop_test::CurrentTempDir door_dir;
    ASSERT_TRUE(kit::write_back_drop_file(kit));
    EXPECT_NE(::access("DOOR.SYS", F_OK), 0);
    EXPECT_EQ(raw_lines(read_file(dir.path() + "/DOOR.SYS"))[18], "7\r\n");
}

// Broken files: the drop-file failure with the line it concerns, or a sound value; never a
// crash or a read past the text.
TEST_F(DropFormats, BadInput)
{
    struct Case {
        const char* what;
        const char* name;
        std::string text;
        bool readable;
        const char* error_part; // in kit.drop.error when not readable
    };
    const std::string door_sys = fixture("DOOR.SYS.short");
    const Case cases[] = {
        {"empty DOOR.SYS", "DOOR.SYS", "", false, "line 1"},
        {"COM line without a digit", "DOOR.SYS", with_line(door_sys, 1, "COMX:"), false, "line 1"},
        {"COM line without a number", "DOOR.SYS", with_line(door_sys, 1, "COM:"), false, "line 1"},
        {"the full form cut after line 20, COM10:", "DOOR.SYS",
         with_line(door_sys, 1, "COM10:").substr(0, with_line(door_sys, 1, "COM10:").find("GR")), false, "line 20"},
        {"a full form's line 1 that is no COM line", "DOOR.SYS", with_line(door_sys, 1, "LOCAL"), false, "line 1"},
        {"truncated in line 20", "DOOR.SYS", door_sys.substr(0, door_sys.find("GR")), false, "line 20"},
        {"last line without its end", "DOOR.SYS", door_sys.substr(0, door_sys.size() - 2), true, ""},
        {"binary junk", "DOOR.SYS", std::string("COM1:\r\n\0\xff\x1b[2J\x80\x01", 16), false, "line"},
        {"non-digits for numbers", "DOOR.SYS", with_line(with_line(door_sys, 19, "lots"), 15, "x5"), true, ""},
        {"five-line port not a digit", "DOOR.SYS", "JOE\r\nX\r\n2400\r\n10\r\nG\r\n", false, "line 2"},
        {"five-line file short", "DOOR.SYS", "JOE\r\n1\r\n2400\r\n", false, "line 4"},
        {"DORINFO COM without digit", "DORINFO1.DEF",
         with_line(fixture("DORINFO1.DEF"), 4, "COM"), false, "line 4"},
        {"DORINFO 11 lines", "DORINFO1.DEF",
         fixture("DORINFO1.DEF").substr(0, fixture("DORINFO1.DEF").find("45\r\n")), false, "line 12"},
        {"CALLINFO port without digit", "CALLINFO.BBS",
         with_line(fixture("CALLINFO.BBS"), 29, "LOCAL"), false, "line 29"},
        {"CHAIN.TXT 29 lines", "CHAIN.TXT",
         fixture("CHAIN.TXT").substr(0, fixture("CHAIN.TXT").rfind("8N1")), false, "line 30"},
        {"SFDOORS.DAT 31 lines", "SFDOORS.DAT",
         fixture("SFDOORS.DAT.32").substr(0, fixture("SFDOORS.DAT.32").rfind("SPRING")), false, "line 32"},
        {"DOOR32.SYS bad connection type", "DOOR32.SYS",
         with_line(fixture("DOOR32.SYS"), 1, "9"), false, "line 1"},
        {"only a Ctrl-Z", "CHAIN.TXT", "\x1a" + fixture("CHAIN.TXT"), false, "line 1"},
    };
    for (const Case& c : cases) {
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        write_file(c.name, c.text);
        EXPECT_EQ(kit::read_drop_file(k), c.readable) << c.what << ": " << k.drop.error;
        if (!c.readable) {
            EXPECT_NE(k.drop.error.find(c.error_part), std::string::npos) << c.what << ": " << k.drop.error;
        }
    }
}

TEST_F(DropFormats, AFileOfMoreThanAMebibyteIsNotADropFile)
{
    write_file("DOOR.SYS", fixture("DOOR.SYS.long") + std::string(1 << 20, 'x'));
    EXPECT_FALSE(kit::read_drop_file(kit));
    EXPECT_NE(kit.drop.error.find("larger than 1 MiB"), std::string::npos) << kit.drop.error;
}

TEST_F(DropFormats, NonDigitsGiveZero)
{
    auto lines = raw_lines(fixture("DOOR.SYS.short"));
    lines[18] = "lots\r\n";
    lines[14] = "  -7 or so\r\n";
    std::string text;
    for (auto& l : lines)
        text += l;
    write_file("DOOR.SYS", text);
    ASSERT_TRUE(kit::read_drop_file(kit)) << kit.drop.error;
    EXPECT_EQ(kit.session.time_left, 0);
    EXPECT_EQ(kit.session.security_level, 0); // a negative level is clamped
}

} // namespace
