// The local console on terminals whose TERM gives no usable description: unset, "dumb", empty
// or a type this system does not know. The door still draws its console and takes its keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_caller.hpp"

namespace {

using testing_door::DoorProcess;
using testing_door::TempDir;

constexpr int start_ms = 10'000;

struct TermCase {
    const char* what;
    const char* env; // "TERM" alone removes it
};

TEST(LocalConsole, WorksWithoutAUsableTerm)
{
    const TermCase cases[] = {
        {"TERM unset", "TERM"},
        {"TERM empty", "TERM="},
        {"TERM dumb", "TERM=dumb"},
        {"TERM unknown", "TERM=no-such-terminal-type"},
    };
    for (const TermCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("ZANIBUS!.CFG", "SysopName Test Sysop\r\n");
        testing_door::write_jokes(dir, {{"Der kurze Witz", "Eine Zeile."}});
        DoorProcess door;
        door.tty.answer_cursor_query = false;
        door.watch_screens = true;
        door.hold_tty = true;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {}, dir.path, {c.env}));
        ASSERT_TRUE(door.wait_shown("Your name:", start_ms)) << door.shown;
        door.tty.send("\r");
        ASSERT_TRUE(door.wait_shown("Ende = [ESC]", start_ms)) << door.shown;
        door.tty.send("\x1b");
        ASSERT_TRUE(door.wait_exit(start_ms));
        EXPECT_EQ(door.exit_status, 27) << door.tty.seen.substr(door.tty.seen.size() > 3000 ? door.tty.seen.size() - 3000 : 0);
        EXPECT_EQ(door.tty.seen.find("no usable description"), std::string::npos);
    }
}

} // namespace
