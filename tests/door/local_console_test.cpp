// The local console on terminals whose TERM gives no usable description: unset, "dumb", empty
// or a type this system does not know. The door still draws its console and takes its keys,
// in a local session and beside a caller's line, before and after the system operator's shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_caller.hpp"

namespace {

using testing_door::DoorProcess;
using testing_door::PtyPair;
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

// A caller on a line of its own and the console on a terminal without a usable TERM: Alt+J with
// the COMSPEC of a DOS-era BBS falls back to /bin/sh on the console, the caller sees none of the
// shell, and afterwards the console still takes the system operator's keys.
TEST(LocalConsole, TheShellAndTheKeysBesideACallerWithoutAUsableTerm)
{
    for (const char* term : {"TERM", "TERM=dumb"}) {
        SCOPED_TRACE(term);
        PtyPair line;
        TempDir dir;
        dir.write("ZANIBUS!.CFG", "SerialDevice " + line.slave_path + "\r\nInactivityTimeout 0\r\n");
        testing_door::write_jokes(dir, {{"Der kurze Witz", "Eine Zeile."}});
        dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "GR"));
        DoorProcess door;
        door.line = &line.master;
        door.watch_screens = true;
        door.hold_tty = true;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.file("DOOR.SYS")}, dir.path,
                               {term, "SHELL", "COMSPEC=C:\\COMMAND.COM"}));
        ASSERT_TRUE(door.wait_shown("Time left: 45 min", start_ms)) << door.shown;
        ASSERT_TRUE(line.master.wait_for("Ende = [ESC]", start_ms));

        door.tty.send("\x1bj"); // Alt+J
        door.pump(500);
        door.tty.send("echo SHELL$((40+2)); exit\r");
        ASSERT_TRUE(door.tty.wait_for("SHELL42", start_ms)) << "the shell ran on the console";
        door.tty.send("\x1bOA"); // Up: one more minute
        EXPECT_TRUE(door.wait_shown("Time left: 46 min", 3000)) << door.shown;
        EXPECT_EQ(door.shown.find("No shell could be started"), std::string::npos);
        EXPECT_EQ(line.master.seen.find("SHELL"), std::string::npos);

        door.tty.send("\x1b" "d"); // Alt+D: back to the BBS
        ASSERT_TRUE(door.wait_exit(start_ms));
        EXPECT_EQ(door.exit_status, 5);
        EXPECT_EQ(door.tty.seen.find("no usable description"), std::string::npos);
    }
}

} // namespace
