// DOOR.SYS and the other text drop files as Synchronet, WWIV 5 and ENiGMA write them: the form
// told by the file's length whatever line 1 holds, a byte-order mark before the first line, and
// a write-back that gives every value the session did not change back as it was read.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "door/kit/drop/drop_files.hpp"
#include "door/kit/kit_state.hpp"
#include "support/drop_dir.hpp"

namespace {

using drop_test::fixture;
using drop_test::raw_lines;
using drop_test::read_file;
using drop_test::with_line;
using drop_test::write_file;

// The first `n` lines of a text.
std::string first_lines(const std::string& text, std::size_t n)
{
    std::string out;
    for (const std::string& l : raw_lines(text))
        if (n-- > 0)
            out += l;
    return out;
}

class DropAsWritten : public ::testing::Test {
protected:
    drop_test::CleanEnvironment env;
    drop_test::CurrentTempDir dir;

    // Reads `text` as the BBS's file `name` into a fresh kit.
    void read(kit::Kit& k, const std::string& name, const std::string& text)
    {
        write_file(name, text);
        k.session.program_name = "zanibuss";
        ASSERT_TRUE(kit::read_drop_file(k)) << k.drop.error;
        k.session.drop_line_speed = k.session.line_speed;
    }

    // The file after the write-back against what the BBS wrote: the lines named hold the values
    // given (with the line end the BBS gave them), every other line is byte for byte as it was.
    static void expect_lines(const std::string& name, const std::string& before,
                             const std::map<std::size_t, std::string>& changed)
    {
        auto old_lines = raw_lines(before);
        auto new_lines = raw_lines(read_file(name));
        ASSERT_EQ(new_lines.size(), old_lines.size());
        for (std::size_t i = 0; i < new_lines.size(); ++i) {
            auto c = changed.find(i + 1);
            if (c == changed.end()) {
                EXPECT_EQ(new_lines[i], old_lines[i]) << "line " << i + 1;
                continue;
            }
            const std::string end = old_lines[i].ends_with("\r\n") ? "\r\n" : "\n";
            EXPECT_EQ(new_lines[i], c->second + end) << "line " << i + 1;
        }
    }
};

// Each package's file is the form its length says; a session that changes nothing gets the file
// back as the BBS wrote it, but for the names in the case DOOR.SYS gives them.
TEST_F(DropAsWritten, DoorSysFormByLength)
{
    const std::string wwiv = fixture("door.sys.wwiv5");
    struct Case {
        const char* what;
        std::string text;
        kit::DropFileType type;
        std::int16_t port;
        std::uint32_t speed;
        std::uint16_t node;
        const char* user;
        int minutes;
        std::map<std::size_t, std::string> written; // lines that differ from the file after an unchanged session
    };
    const Case cases[] = {
        {"WWIV 5: COM1 without a colon", wwiv, kit::DropFileType::door_sys_long, 0, 38400, 2, "Heinz Mueller", 45,
         {{10, "HEINZ MUELLER"}}},
        {"WWIV 5, a local login: COM0", with_line(wwiv, 1, "COM0"), kit::DropFileType::door_sys_long, -1, 0, 2,
         "Heinz Mueller", 45, {{10, "HEINZ MUELLER"}}},
        {"WWIV 5 cut after line 31: the short form", first_lines(wwiv, 31), kit::DropFileType::door_sys_short,
         0, 38400, 2, "Heinz Mueller", 45, {{10, "HEINZ MUELLER"}}},
        {"Synchronet on a board with many lines: COM10:", fixture("DOOR.SYS.sbbs"),
         kit::DropFileType::door_sys_long, 9, 115200, 11, "Johann Zimmermann", 60, {{10, "JOHANN ZIMMERMANN"}}},
        {"ENiGMA, long names and a long location", fixture("DOOR.SYS.enigma"), kit::DropFileType::door_sys_long,
         0, 57600, 3, "Maximilian Alexander Von Hohenzolle", 256,
         {{10, "MAXIMILIAN ALEXANDER VON HOHENZOLLERN-BERG"}, {35, "The_sysop_of_the_zanibus_board_since_1994"},
          {36, "MAXHOHENZOLLERN"}}},
        {"a port number of two digits without a colon", with_line(wwiv, 1, "COM12"),
         kit::DropFileType::door_sys_long, 11, 38400, 2, "Heinz Mueller", 45, {{10, "HEINZ MUELLER"}}},
        {"the five-line file", fixture("DOOR.SYS.five"), kit::DropFileType::door_sys_five, 1, 19200, 0,
         "Joe Caller", 33, {{1, "Joe Caller"}}},
        {"five lines of which the first is COM1, without a colon: a name", "COM1\r\n1\r\n2400\r\n10\r\nGR\r\n",
         kit::DropFileType::door_sys_five, 0, 2400, 0, "Com1", 10, {{1, "Com1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        read(k, "door.sys", c.text);
        if (HasFatalFailure())
            return;
        const kit::Session& s = k.session;
        EXPECT_EQ(s.drop_file_type, c.type);
        EXPECT_EQ(s.port_number, c.port);
        EXPECT_EQ(s.line_speed, c.speed);
        if (c.type != kit::DropFileType::door_sys_five) {
            EXPECT_EQ(s.node_number, c.node);
        }
        EXPECT_EQ(s.user_name, c.user);
        EXPECT_EQ(s.time_left, c.minutes);
        ASSERT_TRUE(kit::write_back_drop_file(k));
        expect_lines("door.sys", c.text, c.written);
    }
}

// What the session changed goes back from its values; what it did not change goes back as the
// file held it, however long the text or however far out of the session's range the number.
TEST_F(DropAsWritten, UnchangedValuesGoBackAsRead)
{
    const std::string wwiv = fixture("door.sys.wwiv5");
    const std::string chain = fixture("CHAIN.TXT");
    const std::string long_name = "Maria Magdalena Lopez De Castro Y Villanueva"; // 44 characters
    struct Case {
        const char* what;
        const char* name;
        std::string text;
        std::function<void(kit::Session&)> session_end; // what the session did
        std::map<std::size_t, std::string> written;
    };
    const Case cases[] = {
        {"security level beyond 16 bits", "door.sys", with_line(wwiv, 15, "70000"), [](kit::Session&) {},
         {{10, "HEINZ MUELLER"}}},
        {"... and locked out by the system operator", "door.sys", with_line(wwiv, 15, "70000"),
         [](kit::Session& s) { s.security_level = 0; s.locked_out = true; },
         {{10, "HEINZ MUELLER"}, {15, "0"}}},
        {"a node beyond 16 bits", "door.sys", with_line(wwiv, 4, "70000"), [](kit::Session&) {},
         {{10, "HEINZ MUELLER"}}},
        {"a name of 44 characters, in upper case", "door.sys", with_line(wwiv, 10, long_name),
         [](kit::Session&) {}, {{10, "MARIA MAGDALENA LOPEZ DE CASTRO Y VILLANUEVA"}}},
        {"minutes used; a graphics line the door does not know stays", "door.sys", with_line(wwiv, 20, "7E"),
         [](kit::Session& s) { s.time_left = 25; },
         {{10, "HEINZ MUELLER"}, {18, "1500"}, {19, "25"}}},
        {"ANSI found by the probe", "door.sys", with_line(wwiv, 20, "NG"),
         [](kit::Session& s) { s.ansi_enabled = true; }, {{10, "HEINZ MUELLER"}, {20, "GR"}}},
        {"a screen length with words after it", "door.sys", with_line(wwiv, 21, "25 lines"),
         [](kit::Session&) {}, {{10, "HEINZ MUELLER"}}},
        {"CHAIN.TXT: a level with words before it", "CHAIN.TXT", with_line(chain, 11, "Level 50"),
         [](kit::Session&) {}, {{3, "John Smith"}}},
        {"... and locked out", "CHAIN.TXT", with_line(chain, 11, "Level 50"),
         [](kit::Session& s) { s.security_level = 0; s.locked_out = true; }, {{3, "John Smith"}, {11, "0"}}},
        {"CHAIN.TXT: a long real name, in name case", "CHAIN.TXT", with_line(chain, 3, "MARIA MAGDALENA LOPEZ DE CASTRO Y VILLANUEVA"),
         [](kit::Session&) {}, {{3, long_name}}},
        {"SFDOORS.DAT: a long name", "SFDOORS.DAT", with_line(fixture("SFDOORS.DAT"), 2, long_name),
         [](kit::Session&) {}, {}},
        {"five-line DOOR.SYS: a long name", "DOOR.SYS", with_line(fixture("DOOR.SYS.five"), 1, long_name),
         [](kit::Session&) {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        read(k, c.name, c.text);
        c.session_end(k.session);
        ASSERT_TRUE(kit::write_back_drop_file(k));
        expect_lines(c.name, c.text, c.written);
    }
}

// A byte-order mark before line 1 (an editor's UTF-8 file) is no part of line 1; the write-back
// puts it back where it was.
TEST_F(DropAsWritten, ByteOrderMarkBeforeTheFirstLine)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string text;
        kit::DropFileType type;
        const char* user;
    };
    const Case cases[] = {
        {"door.sys", bom + fixture("door.sys.wwiv5"), kit::DropFileType::door_sys_long, "Heinz Mueller"},
        {"DOOR.SYS", bom + with_line(fixture("DOOR.SYS.short"), 1, "COM1"), kit::DropFileType::door_sys_short,
         "John Q Smith"},
        {"DOOR.SYS", bom + fixture("DOOR.SYS.five"), kit::DropFileType::door_sys_five, "Joe Caller"},
        {"CHAIN.TXT", bom + fixture("CHAIN.TXT"), kit::DropFileType::chain_txt, "John Smith"},
        {"DORINFO1.DEF", bom + fixture("DORINFO1.DEF"), kit::DropFileType::dorinfo, "Jane Doe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        read(k, c.name, c.text);
        EXPECT_EQ(k.session.drop_file_type, c.type);
        EXPECT_EQ(k.session.user_name, c.user);
        if (c.type == kit::DropFileType::dorinfo) {
            EXPECT_EQ(k.session.system_name, "THE ZANIBUS BOARD");
        }
        if (c.type == kit::DropFileType::door_sys_short) {
            EXPECT_EQ(k.session.port_number, 0);
        }
        k.session.time_left = 7;
        ASSERT_TRUE(kit::write_back_drop_file(k));
        const std::string after = read_file(c.name);
        EXPECT_TRUE(after.starts_with(bom)) << after.substr(0, 20);
        EXPECT_NE(after.substr(3, 3), bom);
        kit::Kit again;
        ASSERT_TRUE(kit::read_drop_file(again)) << again.drop.error;
        EXPECT_EQ(again.session.user_name, c.user);
    }
}

} // namespace
