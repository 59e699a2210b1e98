// The local console in a real xterm on an X server of the test's own: a caller's city of CP437
// bytes that, sent as UTF-8 to an xterm under LANG=C, would be CSI and OSC controls and set the
// window's title. The title is read back from the server with xprop. Skipped where Xvfb, xterm
// or xprop are missing; the console's bytes themselves are checked in local_console_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

#include "support/pty_caller.hpp"
#include "support/xvfb.hpp"

namespace {

using testing_door::PtyPair;
using testing_door::TempDir;

std::vector<std::string> environment(const std::string& display, const std::string& locale)
{
    std::vector<std::string> env = {"DISPLAY=" + display, "LANG=" + locale, "LC_ALL=" + locale};
    for (const char* keep : {"PATH", "HOME"})
        if (const char* v = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    return env;
}

// The window's title as the X server holds it, "" when it cannot be read.
std::string window_title(const std::string& window, const std::vector<std::string>& env)
{
    if (window.empty())
        return "";
    return testing_x11::output_of({"xprop", "-id", window, "WM_NAME"}, env);
}

TEST(ConsoleInXterm, ACallersCityLeavesTheWindowTitleAlone)
{
    for (const char* program : {"Xvfb", "xterm", "xprop"})
        if (!testing_x11::on_path(program))
            GTEST_SKIP() << program << " is not installed";
    testing_x11::Xvfb server;
    if (!server.start())
        GTEST_SKIP() << "Xvfb cannot start here";

    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        PtyPair line;
        fcntl(line.master.fd, F_SETFD, FD_CLOEXEC);
        TempDir dir;
        dir.write("ZANIBUS!.CFG", "SerialDevice " + line.slave_path + "\r\nInactivityTimeout 0\r\n");
        testing_door::write_jokes(dir, {{"Der kurze Witz", "Eine Zeile."}});
        std::string drop = testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "GR");
        drop.replace(drop.find("Berlin, Germany"), 15, "\xbe" "2J" "\xbc" "2;city-title" "\x9a");
        dir.write("DOOR.SYS", drop);

        const std::vector<std::string> env = environment(server.display, locale);
        const pid_t xterm = testing_x11::spawn(
            {"xterm", "-T", "start-title", "-geometry", "80x25", "-e", "sh", "-c",
             "cd \"$1\" && echo \"$WINDOWID\" > window && exec \"$0\" DOOR.SYS", ZANIBUSS_BIN, dir.path},
            env);
        ASSERT_GT(xterm, 0);
        ASSERT_TRUE(line.master.wait_for("Ende = [ESC]", 15000)) << line.master.seen;
        line.master.pump(500); // the console drawn with the status line and the city in it
        std::string window = dir.read("window");
        while (!window.empty() && (window.back() == '\n' || window.back() == '\r'))
            window.pop_back();
        const std::string title = window_title(window, env);
        EXPECT_NE(title.find("\"start-title\""), std::string::npos) << title;
        EXPECT_EQ(title.find("city"), std::string::npos) << title;

        line.master.send("\x1b");
        line.master.pump(200);
        EXPECT_EQ(testing_x11::wait_exit(xterm, 10000), 0);
    }
}

} // namespace
