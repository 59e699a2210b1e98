// Outside text that the door's messages quote (a terminal type, the drop file's path, a value of
// the configuration) never reaches a terminal as a control, and never at a length that buries
// the message: the quoting itself, and the door as a process on a pty given a long path.
#include <gtest/gtest.h>

#include <string>

#include "platform/visible_text.hpp"
#include "support/pty_caller.hpp"

namespace {

using testing_door::DoorProcess;
using testing_files::TempDir;

constexpr int start_ms = 10'000;

// Outside text as the messages quote it.
TEST(VisibleText, ControlsVisibleUtf8KeptLongTextsCut)
{
    struct Case {
        const char* what;
        std::string text;
        std::size_t max;
        std::string shown;
    };
    const Case cases[] = {
        {"a terminal type that sets the title and clears", "\x1b]2;PWNED\x07\x1b[2J", 200, "\\x1B]2;PWNED\\x07\\x1B[2J"},
        {"printable text as it is", "/bbs/node1/DOOR.SYS", 200, "/bbs/node1/DOOR.SYS"},
        {"a backslash doubled", "C:\\BBS", 200, "C:\\\\BBS"},
        {"line ends, tab, DEL, NUL", std::string("a\r\n\t\x7f\0", 6), 200, "a\\x0D\\x0A\\x09\\x7F\\x00"},
        {"UTF-8 kept", "/bbs/t\u00fcren/\u20ac", 200, "/bbs/t\u00fcren/\u20ac"},
        {"raw C1 bytes", "\x9d" "0;x\x9c", 200, "\\x9D0;x\\x9C"},
        {"C1 in UTF-8", "\xc2\x9b" "2J", 200, "\\xC2\\x9B2J"},
        {"bytes that are no UTF-8", "\xff\xe4\x41\xc0\xaf", 200, "\\xFF\\xE4A\\xC0\\xAF"},
        {"cut at the length, said with an ellipsis", std::string(300, 'x'), 200, std::string(200, 'x') + "\u2026"},
        {"never inside an escape", "abc\x1b", 6, "abc\u2026"},
        {"never inside a character", "ab\u20ac", 4, "ab\u2026"},
        {"exactly the length", "abcd", 4, "abcd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::platform::visible_text(c.text, c.max), c.shown) << c.what;
}

TEST(OutsideText, ALongPathIsCutInItsMessage)
{
    TempDir dir;
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    const std::string path = dir.file("node1/") + std::string(8010, 'x') + "\x1b[2J";
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {path}, dir.path));
    ASSERT_TRUE(door.wait_exit(start_ms));
    EXPECT_EQ(door.exit_status, 0);
    EXPECT_NE(door.tty.seen.find("xxx\u2026: "), std::string::npos) << door.tty.seen;
    EXPECT_NE(door.tty.seen.find("Unable to read door information (drop) file."), std::string::npos);
    EXPECT_LT(door.tty.seen.size(), 1000u);
    EXPECT_EQ(door.tty.seen.find("\x1b[2J"), std::string::npos);
}

} // namespace
