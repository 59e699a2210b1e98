// Each text drop file read as a BBS writes it and written back: the session values it gives, and
// line by line what the write-back changes and what it leaves as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include "door/kit/drop/drop_files.hpp"
#include "door/kit/kit_state.hpp"
#include "platform/files.hpp"
#include "support/drop_cases.hpp"
#include "support/drop_dir.hpp"
#include "support/failing_files.hpp"

namespace {

using drop_test::DropCase;
using drop_test::fixture;
using drop_test::raw_lines;
using drop_test::read_file;
using drop_test::with_line;
using drop_test::with_values;
using drop_test::write_file;
using kit::DropFileType;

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
        ASSERT_TRUE(kit::read_drop_file(kit.session, kit.drop, kit.config)) << kit.drop.error;
        kit.session.drop_line_speed = kit.session.line_speed;
    }
};

// A DOOR32.SYS of a connection type, a time left and an emulation.
std::string door32(const char* comm, const char* time, const char* emulation)
{
    return std::string(comm) + "\n7\n115200\nBBS\n17\nJOHN SMITH\nJS\n50\n" + time + "\n" + emulation + "\n4\n";
}

// Every format's file as a BBS writes it: what reading it gives, what the session did, and the
// lines the write-back changes (none for the formats that are not written back).
TEST_F(DropFormats, EachFormatReadAndWrittenBack)
{
    const std::string long_form = fixture("DOOR.SYS.long");
    const auto long_lines = raw_lines(long_form);
    const std::string short_form = fixture("DOOR.SYS.short");
    const std::string chain = fixture("CHAIN.TXT");

    // Line 23 of the long form runs on over two more lines before the current conference.
    auto listed = long_lines;
    listed[22] = "1,2,3,4,5,\r\n";
    listed.insert(listed.begin() + 23, {"6,7,8,\r\n", "9,10\r\n"});

    const std::string ten_thousand_x = std::string(10000, 'x');
    const std::string ten_thousand_7 = std::string(10000, '7');

    const DropCase cases[] = {
        // ---- DOOR.SYS ----
        {"the long form, the session locked out with 30 minutes left", "DOOR.SYS", long_form,
         {.type = DropFileType::door_sys_long, .file_name = "./DOOR.SYS", .file_dir = ".", .user = "John Q Smith",
          .alias = "Johnny", .location = "SPRINGFIELD, IL", .sysop = "Hans Zander", .port = 1, .speed = 38400,
          .node = 3, .security = 50, .minutes = 45, .ansi = true, .rip = false, .screen = 24},
         [](kit::Session& s) { s.security_level = 0; s.time_left = 30; },
         {{1, "COM2:"}, {4, "3"}, {5, "38400"}, {10, "JOHN Q SMITH"}, {11, "SPRINGFIELD, IL"}, {15, "0"},
          {18, "1800"}, {19, "30"}, {20, "GR"}, {21, "24"}}},
        {"the short form keeps its length; RIP found", "DOOR.SYS", short_form,
         {.type = DropFileType::door_sys_short, .sysop = ""}, // line 35 is not there
         [](kit::Session& s) { s.rip_enabled = true; },
         {{1, "COM2:"}, {4, "3"}, {5, "38400"}, {10, "JOHN Q SMITH"}, {11, "SPRINGFIELD, IL"}, {15, "50"},
          {18, "2700"}, {19, "45"}, {20, "RIP"}, {21, "24"}}},
        // Lines 35 and 36 are the long form's: a short form keeps them as they were written.
        {"a short form that goes on to line 36", "DOOR.SYS",
         drop_test::joined({long_lines.begin(), long_lines.begin() + 36}),
         {.type = DropFileType::door_sys_short, .alias = "Johnny", .sysop = "Hans Zander"}, {}, {}},
        {"lower case with LF lines, a local login: COM0: although line 2 says 2400", "door.sys",
         fixture("door.sys.lf"), {.file_name = "./door.sys", .port = -1, .speed = 0, .node = 1}, {},
         {{1, "COM0:"}, {4, "1"}, {5, "N"}, {10, "JOHN Q SMITH"}, {11, "SPRINGFIELD, IL"}, {15, "50"},
          {18, "2700"}, {19, "45"}, {20, "GR"}, {21, "24"}}},
        // Line 5 "N": the speed of line 2; "Y": 19200; a number: that speed. The line goes back as
        // it was written, and so does line 2.
        {"line 5 N", "DOOR.SYS", with_values(short_form, {{2, "2400"}, {5, "N"}}), {.speed = 2400}, {}, {}},
        {"line 5 y", "DOOR.SYS", with_values(short_form, {{2, "2400"}, {5, "y"}}), {.speed = 19200}, {}, {}},
        {"line 5 a speed", "DOOR.SYS", with_values(short_form, {{2, "2400"}, {5, "57600"}}), {.speed = 57600}, {},
         {}},
        {"line 5 no", "DOOR.SYS", with_values(short_form, {{2, "9600"}, {5, "no"}}), {.speed = 9600}, {}, {}},
        // The run goes back as it was, and so do the lines after it.
        {"the list of line 23 over several lines is passed over and kept", "DOOR.SYS", drop_test::joined(listed),
         {.type = DropFileType::door_sys_long, .alias = "Johnny", .sysop = "Hans Zander"}, {}, {}},
        {"a very long kept line goes back whole; a long name is not cut", "DOOR.SYS",
         with_values(long_form, {{23, ten_thousand_7}, {10, ten_thousand_x}}), {.user = "X" + std::string(34, 'x')},
         {}, {}},
        {"non-digits give 0; a negative level is clamped", "DOOR.SYS",
         with_values(short_form, {{19, "lots"}, {15, "  -7 or so"}}), {.security = 0, .minutes = 0}, {}, {}},

        // ---- the five-line DOOR.SYS ----
        {"the five-line file", "DOOR.SYS", fixture("DOOR.SYS.five"),
         {.type = DropFileType::door_sys_five, .user = "Joe Caller", .port = 1, .speed = 19200, .minutes = 33,
          .ansi = true},
         [](kit::Session& s) { s.time_left = 20; s.ansi_enabled = false; },
         {{2, "2"}, {3, "19200"}, {4, "20"}, {5, "M"}}},
        {"the five-line file written for a local session reads back as local", "DOOR.SYS",
         "SYSOP\r\n0\r\n0\r\n60\r\nGR\r\n", {.port = -1, .speed = 0},
         [](kit::Session& s) { s.ansi_enabled = false; }, {{5, "M"}}},

        // ---- DORINFO: read, never written back ----
        {"DORINFO1.DEF", "DORINFO1.DEF", fixture("DORINFO1.DEF"),
         {.type = DropFileType::dorinfo, .user = "Jane Doe", .location = "Springfield, Il", .sysop = "Hans Zander",
          .system = "THE ZANIBUS BOARD", .port = 0, .speed = 38400, .security = 100, .minutes = 45, .ansi = true},
         [](kit::Session& s) { s.time_left = 1; }, {}},
        {"DORINFO: empty last names, COM0 (no port), TTY, long names cut", "DORINFO1.DEF",
         "BOARD\r\nSYSOP\r\n\r\nCOM0\r\n2400 BAUD,N,8,1\r\n 0\r\n"
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n\r\nX\r\n0\r\n10\r\n5\r\n",
         {.user = "Abcdefghijklmnopq", .sysop = "Sysop", .port = -1, .speed = 0, .ansi = false}, {}, {}},

        // ---- CHAIN.TXT ----
        {"CHAIN.TXT", "CHAIN.TXT", chain,
         {.type = DropFileType::chain_txt, .user = "John Smith", .alias = "Johnny", .port = 1, .speed = 38400,
          .security = 50, .minutes = 45, .ansi = true, .screen = 24},
         [](kit::Session& s) { s.time_left = 12; },
         {{16, "     720.00"}}}, // right-aligned in the width the line had
        {"lower-case CHAIN.TXT of a local login: 3599 seconds are 59 minutes", "chain.txt",
         with_values(fixture("chain.txt.lf"), {{16, "3599.00"}, {20, "KB"}, {21, "0"}}),
         {.port = -1, .speed = 0, .minutes = 59}, [](kit::Session& s) { s.time_left = 58; },
         {{16, "3480.00"}}},
        {"what follows the lines read (a line more, a Ctrl-Z) is kept", "CHAIN.TXT",
         chain + "EXTRA LINE 31\r\n\x1a", {}, {}, {}},

        // ---- the SFDOORS.DAT layout ----
        {"SFDOORS.DAT with its optional lines", "SFDOORS.DAT", fixture("SFDOORS.DAT"),
         {.type = DropFileType::sfdoors, .user = "John Smith", .location = "Springfield, Il", .port = 1,
          .speed = 38400, .node = 4, .security = 50, .minutes = 45, .ansi = true, .rip = false,
          .sfdoors_optional = true},
         [](kit::Session& s) { s.rip_enabled = true; s.time_left = 44; },
         {{7, "44"}, {34, "TRUE"}}},
        {"the layout under another name, without the optional lines", "SFMESS.DAT", fixture("SFDOORS.DAT.32"),
         {.type = DropFileType::sfdoors, .sfdoors_optional = false},
         [](kit::Session& s) { s.ansi_enabled = false; },
         {{10, "FALSE"}}},

        // ---- CALLINFO.BBS: read, never written back ----
        {"CALLINFO.BBS", "CALLINFO.BBS", fixture("CALLINFO.BBS"),
         {.type = DropFileType::callinfo, .user = "John Smith", .location = "Springfield, Il", .port = 1,
          .speed = 38400, .security = 50, .minutes = 45, .ansi = true, .screen = 24},
         [](kit::Session& s) { s.time_left = 3; }, {}},

        // ---- DOOR32.SYS: read, never written back ----
        {"DOOR32.SYS in lower case", "door32.sys", fixture("DOOR32.SYS"),
         {.type = DropFileType::door32, .user = "John Smith", .alias = "Johnny", .speed = 115200, .node = 4,
          .security = 50, .minutes = 45, .ansi = true, .avatar = false, .door32_comm_type = 2, .door32_handle = 7},
         {}, {}},
        // The time in minutes, or in seconds when it is longer than a day; the emulations; local.
        {"DOOR32.SYS local, 2700 seconds, ASCII", "DOOR32.SYS", door32("0", "2700", "0"),
         {.speed = 0, .minutes = 45, .ansi = false, .avatar = false, .rip = false}, {}, {}},
        {"DOOR32.SYS serial, 1440 minutes, AVATAR", "DOOR32.SYS", door32("1", "1440", "2"),
         {.speed = 115200, .minutes = 1440, .ansi = true, .avatar = true, .rip = false}, {}, {}},
        {"DOOR32.SYS telnet, 1441 seconds, RIP", "DOOR32.SYS", door32("2", "1441", "3"),
         {.speed = 115200, .minutes = 24, .ansi = true, .avatar = false, .rip = true}, {}, {}},
        {"DOOR32.SYS telnet, 30 minutes, an emulation of its own", "DOOR32.SYS", door32("2", "30", "4"),
         {.speed = 115200, .minutes = 30, .ansi = true, .avatar = false, .rip = false}, {}, {}},
    };
    for (const DropCase& c : cases)
        drop_test::check_drop_case(c);
}

TEST_F(DropFormats, FailedWriteBackLeavesTheOldFile)
{
    read("DOOR.SYS.long", "DOOR.SYS");
    kit.session.time_left = 1;
    kit.files = testing_files::failing_files(1, true); // every file call fails
    EXPECT_FALSE(kit::write_back_drop_file(kit.session, kit.drop, kit.files));
    kit.files = kit::platform::real_file_system();
    EXPECT_EQ(read_file("DOOR.SYS"), fixture("DOOR.SYS.long"));
    EXPECT_NE(kit.drop.error.find("/DOOR.SYS: not written back: "), std::string::npos) << kit.drop.error;

    // The new file beside it cannot be made: the file is rewritten in place.
    kit.files = testing_files::failing_files(1);
    EXPECT_TRUE(kit::write_back_drop_file(kit.session, kit.drop, kit.files));
    kit.files = kit::platform::real_file_system();
    EXPECT_EQ(raw_lines(read_file("DOOR.SYS"))[18], "1\r\n");
}

TEST_F(DropFormats, WrittenBackWhereItWasReadAfterAChangeOfDirectory)
{
    // DoorDir makes another directory current after start-up; the write-back still finds the file.
    read("DOOR.SYS.short", "DOOR.SYS");
    kit.session.time_left = 7;
    drop_test::CurrentTempDir door_dir;
    ASSERT_TRUE(kit::write_back_drop_file(kit.session, kit.drop, kit.files));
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
        {"empty DOOR.SYS", "DOOR.SYS", "", false, "line 1:"},
        {"DOOR.SYS of 30 lines", "DOOR.SYS", fixture("DOOR.SYS.30"), false, "line 31:"},
        {"COM line without a digit", "DOOR.SYS", with_line(door_sys, 1, "COMX:"), false, "line 1:"},
        {"COM line without a number", "DOOR.SYS", with_line(door_sys, 1, "COM:"), false, "line 1:"},
        {"the full form cut after line 20, COM10:", "DOOR.SYS",
         with_line(door_sys, 1, "COM10:").substr(0, with_line(door_sys, 1, "COM10:").find("GR")), false, "line 20:"},
        {"a full form's line 1 that is no COM line", "DOOR.SYS", with_line(door_sys, 1, "LOCAL"), false, "line 1:"},
        {"truncated in line 20", "DOOR.SYS", door_sys.substr(0, door_sys.find("GR")), false, "line 20:"},
        {"last line without its end", "DOOR.SYS", door_sys.substr(0, door_sys.size() - 2), true, ""},
        {"binary junk", "DOOR.SYS", std::string("COM1:\r\n\0\xff\x1b[2J\x80\x01", 16), false, "line"},
        {"non-digits for numbers", "DOOR.SYS", with_line(with_line(door_sys, 19, "lots"), 15, "x5"), true, ""},
        {"five-line port not a digit", "DOOR.SYS", "JOE\r\nX\r\n2400\r\n10\r\nG\r\n", false, "line 2:"},
        {"five-line file short", "DOOR.SYS", "JOE\r\n1\r\n2400\r\n", false, "line 4:"},
        {"DORINFO COM without digit", "DORINFO1.DEF",
         with_line(fixture("DORINFO1.DEF"), 4, "COM"), false, "line 4:"},
        {"DORINFO 11 lines", "DORINFO1.DEF",
         fixture("DORINFO1.DEF").substr(0, fixture("DORINFO1.DEF").find("45\r\n")), false, "line 12:"},
        {"CALLINFO port without digit", "CALLINFO.BBS",
         with_line(fixture("CALLINFO.BBS"), 29, "LOCAL"), false, "line 29:"},
        {"CHAIN.TXT 29 lines", "CHAIN.TXT",
         fixture("CHAIN.TXT").substr(0, fixture("CHAIN.TXT").rfind("8N1")), false, "line 30:"},
        {"SFDOORS.DAT 31 lines", "SFDOORS.DAT",
         fixture("SFDOORS.DAT.32").substr(0, fixture("SFDOORS.DAT.32").rfind("SPRING")), false, "line 32:"},
        {"DOOR32.SYS bad connection type", "DOOR32.SYS",
         with_line(fixture("DOOR32.SYS"), 1, "9"), false, "line 1:"},
        {"only a Ctrl-Z", "CHAIN.TXT", "\x1a\r\n", false, "line 1:"},
    };
    for (const Case& c : cases) {
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        write_file(c.name, c.text);
        EXPECT_EQ(kit::read_drop_file(k.session, k.drop, k.config), c.readable) << c.what << ": " << k.drop.error;
        if (!c.readable) {
            EXPECT_NE(k.drop.error.find(c.error_part), std::string::npos) << c.what << ": " << k.drop.error;
            EXPECT_NE(k.drop.error.find(c.name), std::string::npos) << c.what << ": " << k.drop.error;
        }
    }
}

TEST_F(DropFormats, AFileOfMoreThanAMebibyteIsNotADropFile)
{
    write_file("DOOR.SYS", fixture("DOOR.SYS.long") + std::string(1 << 20, 'x'));
    EXPECT_FALSE(kit::read_drop_file(kit.session, kit.drop, kit.config));
    EXPECT_NE(kit.drop.error.find("larger than 1 MiB"), std::string::npos) << kit.drop.error;
}

} // namespace
