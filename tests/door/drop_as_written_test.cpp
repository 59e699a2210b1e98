// DOOR.SYS and the other text drop files as Synchronet, WWIV 5 and ENiGMA write them: the form
// told by the file's length whatever line 1 holds, a byte-order mark before the first line, and
// a write-back that gives every value the session did not change back as it was read.
#include <gtest/gtest.h>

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
// back as the BBS wrote it, but for the names in the case DOOR.SYS gives them.
TEST_F(DropAsWritten, DoorSysFormByLength)
{
    const std::string wwiv = fixture("door.sys.wwiv5");
    const DropCase cases[] = {
        {"WWIV 5: COM1 without a colon", "door.sys", wwiv,
         {.type = DropFileType::door_sys_long, .user = "Heinz Mueller", .port = 0, .speed = 38400, .node = 2,
          .minutes = 45},
         {}, {{10, "HEINZ MUELLER"}}},
        {"WWIV 5, a local login: COM0", "door.sys", with_line(wwiv, 1, "COM0"),
         {.type = DropFileType::door_sys_long, .user = "Heinz Mueller", .port = -1, .speed = 0, .node = 2,
          .minutes = 45},
         {}, {{10, "HEINZ MUELLER"}}},
        {"WWIV 5 cut after line 31: the short form", "door.sys", first_lines(wwiv, 31),
         {.type = DropFileType::door_sys_short, .user = "Heinz Mueller", .port = 0, .speed = 38400, .node = 2,
          .minutes = 45},
         {}, {{10, "HEINZ MUELLER"}}},
        {"Synchronet on a board with many lines: COM10:", "door.sys", fixture("DOOR.SYS.sbbs"),
         {.type = DropFileType::door_sys_long, .user = "Johann Zimmermann", .port = 9, .speed = 115200, .node = 11,
          .minutes = 60},
         {}, {{10, "JOHANN ZIMMERMANN"}}},
        {"ENiGMA, long names and a long location", "door.sys", fixture("DOOR.SYS.enigma"),
         {.type = DropFileType::door_sys_long, .user = "Maximilian Alexander Von Hohenzolle", .port = 0,
          .speed = 57600, .node = 3, .minutes = 256},
         {},
         {{10, "MAXIMILIAN ALEXANDER VON HOHENZOLLERN-BERG"}, {35, "The_sysop_of_the_zanibus_board_since_1994"},
          {36, "MAXHOHENZOLLERN"}}},
        {"a port number of two digits without a colon", "door.sys", with_line(wwiv, 1, "COM12"),
         {.type = DropFileType::door_sys_long, .user = "Heinz Mueller", .port = 11, .speed = 38400, .node = 2,
          .minutes = 45},
         {}, {{10, "HEINZ MUELLER"}}},
        {"the five-line file", "door.sys", fixture("DOOR.SYS.five"),
         {.type = DropFileType::door_sys_five, .user = "Joe Caller", .port = 1, .speed = 19200, .minutes = 33},
         {}, {{1, "Joe Caller"}}},
        {"five lines of which the first is COM1, without a colon: a name", "door.sys",
         "COM1\r\n1\r\n2400\r\n10\r\nGR\r\n",
         {.type = DropFileType::door_sys_five, .user = "Com1", .port = 0, .speed = 2400, .minutes = 10},
         {}, {{1, "Com1"}}},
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
         {{10, "HEINZ MUELLER"}}},
        {"... and locked out by the system operator", "door.sys", with_line(wwiv, 15, "70000"), {}, locked_out,
         {{10, "HEINZ MUELLER"}, {15, "0"}}},
        {"a node beyond 16 bits", "door.sys", with_line(wwiv, 4, "70000"), {}, {}, {{10, "HEINZ MUELLER"}}},
        {"a name of 44 characters, in upper case", "door.sys", with_line(wwiv, 10, long_name), {}, {},
         {{10, "MARIA MAGDALENA LOPEZ DE CASTRO Y VILLANUEVA"}}},
        {"minutes used; a graphics line the door does not know stays", "door.sys", with_line(wwiv, 20, "7E"), {},
         [](kit::Session& s) { s.time_left = 25; }, {{10, "HEINZ MUELLER"}, {18, "1500"}, {19, "25"}}},
        {"ANSI found by the probe", "door.sys", with_line(wwiv, 20, "NG"), {},
         [](kit::Session& s) { s.ansi_enabled = true; }, {{10, "HEINZ MUELLER"}, {20, "GR"}}},
        {"a screen length with words after it", "door.sys", with_line(wwiv, 21, "25 lines"), {}, {},
         {{10, "HEINZ MUELLER"}}},
        {"CHAIN.TXT: a level with words before it", "CHAIN.TXT", with_line(chain, 11, "Level 50"), {}, {},
         {{3, "John Smith"}}},
        {"... and locked out", "CHAIN.TXT", with_line(chain, 11, "Level 50"), {}, locked_out,
         {{3, "John Smith"}, {11, "0"}}},
        {"CHAIN.TXT: a long real name, in name case", "CHAIN.TXT",
         with_line(chain, 3, "MARIA MAGDALENA LOPEZ DE CASTRO Y VILLANUEVA"), {}, {}, {{3, long_name}}},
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
        ASSERT_TRUE(kit::read_drop_file(k)) << k.drop.error;
        drop_test::expect_values(k, c.read);
        k.session.time_left = 7;
        ASSERT_TRUE(kit::write_back_drop_file(k));
        const std::string after = read_file(c.name);
        EXPECT_TRUE(after.starts_with(bom)) << after.substr(0, 20);
        EXPECT_NE(after.substr(3, 3), bom);
        kit::Kit again;
        ASSERT_TRUE(kit::read_drop_file(again)) << again.drop.error;
        EXPECT_EQ(again.session.user_name, *c.read.user);
    }
}

} // namespace
