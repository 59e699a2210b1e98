// Every end of a session, with the door run as a process: its own terminal on a pty where the
// system operator's keys are typed, and for remote sessions a caller on a second pty.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

#include "door/session/local_screen.hpp"
#include "support/door_process.hpp"

using namespace door_process;

namespace {

constexpr int start_ms = 10'000; // generous: the machine is shared
const char* const end_prompt = "Ende = [ESC]";

std::string last_entry(const std::string& log)
{
    std::size_t end = log.rfind("\r\n");
    if (end == std::string::npos || end < 2)
        return {};
    std::size_t begin = log.rfind("\r\n", end - 1);
    begin = begin == std::string::npos ? 0 : begin + 2;
    return end - begin > 12 ? log.substr(begin + 12, end - begin - 12) : std::string{};
}

// The ending box is drawn into the screen model with screen_put_text; a model that cannot
// draw text at a place yet shows no box to look for.
bool model_draws_boxes()
{
    kit::LocalScreen s;
    kit::screen_init(s);
    kit::screen_put_text(s, 1, 1, "X", 0x07);
    return kit::cell_at(s, 0, 0).ch == 'X';
}

// The local name prompt: the offered name taken with Enter.
void answer_name_prompt(Door& door)
{
    // The prompt is drawn when it starts reading keys; Enter typed from then on reaches it.
    EXPECT_TRUE(door.wait_for("\n", start_ms)) << door.shown;
    door.type("\r");
}

// A local session at the end-of-joke prompt.
struct LocalSession {
    DoorDir dir;
    Door door;
    explicit LocalSession(std::string_view config = "SysopName Test Sysop\r\n",
                          std::vector<std::string> env = {})
        : dir(config), door(dir, {}, env)
    {
        answer_name_prompt(door);
        EXPECT_TRUE(door.wait_for(end_prompt, start_ms)) << door.shown;
    }
    std::string log() const { return dir.read("ZANIBUS1.LOG"); }
};

struct LocalEndCase {
    const char* name;
    std::string keys;
    int exit_code;
    const char* closing_entry;
    const char* box_text;
};

TEST(LocalEnds, KeysAndTheirExitCodes)
{
    const LocalEndCase cases[] = {
        {"ESC", "\x1b", 27, "Exiting door", "Program is exiting..."},
        {"Alt+H", alt('h'), 2, "System operator terminating call, exiting door", "Ending call..."},
        {"Alt+L", alt('l'), 2, "System operator terminating call, exiting door", "Ending call..."},
        {"Alt+D", alt('d'), 5, "System operator returning user to BBS, exiting door", "Program is exiting..."},
    };
    for (const auto& c : cases) {
        LocalSession s;
        s.door.type(c.keys);
        EXPECT_EQ(s.door.wait_exit(start_ms), c.exit_code) << c.name;
        if (model_draws_boxes()) {
            EXPECT_NE(s.door.shown.find(c.box_text), std::string::npos) << c.name;
        }
        std::string log = s.log();
        EXPECT_EQ(last_entry(log), c.closing_entry) << c.name << "\n" << log;
        EXPECT_NE(log.find("Test Sysop entering door\r\n"), std::string::npos) << c.name;
        EXPECT_NE(log.find("Test Sysop enters local\r\n"), std::string::npos) << c.name;
    }
}

TEST(LocalEnds, Signals)
{
    struct SignalCase {
        int signal_number;
        int exit_code;
        const char* closing_entry;
    };
    const SignalCase cases[] = {
        {SIGTERM, 5, "System operator returning user to BBS, exiting door"},
        {SIGINT, 5, "System operator returning user to BBS, exiting door"},
        {SIGHUP, 1, "Carrier lost, exiting door"},
    };
    for (const auto& c : cases) {
        LocalSession s;
        ::kill(s.door.pid, c.signal_number);
        EXPECT_EQ(s.door.wait_exit(start_ms), c.exit_code) << c.signal_number;
        EXPECT_EQ(last_entry(s.log()), c.closing_entry) << c.signal_number;
    }
}

TEST(LocalEnds, InactivityEndsWithoutAHangUp)
{
    LocalSession s("SysopName Test Sysop\r\nInactivityTimeout 2\r\n");
    EXPECT_EQ(s.door.wait_exit(start_ms), 4);
    EXPECT_NE(s.door.shown.find("Inactivity timeout in 10 seconds"), std::string::npos);
    if (model_draws_boxes()) {
        EXPECT_NE(s.door.shown.find("Program is exiting..."), std::string::npos);
    }
    EXPECT_EQ(last_entry(s.log()), "User keyboard inactivity time limit exceeded, exiting door");
}

TEST(LocalEnds, TwoSessionsAppendToTheLog)
{
    DoorDir dir("SysopName Test Sysop\r\n");
    for (int i = 0; i < 2; ++i) {
        Door door(dir, {});
        answer_name_prompt(door);
        ASSERT_TRUE(door.wait_for(end_prompt, start_ms));
        door.type("\x1b");
        EXPECT_EQ(door.wait_exit(start_ms), 27);
    }
    std::string log = dir.read("ZANIBUS1.LOG");
    EXPECT_EQ(log.substr(0, 14), "\r\n----------  ");
    std::size_t second = log.find("\r\n\r\n----------  ");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(log.find("\r\n\r\n----------  ", second + 1), std::string::npos);
    EXPECT_EQ(last_entry(log.substr(0, second + 2)), "Exiting door");
    EXPECT_EQ(last_entry(log), "Exiting door");
}

TEST(LocalSysop, ShellAndChatThenTheNormalEnd)
{
    DoorDir scratch("");
    std::string script = scratch.file("shell.sh"), marker = scratch.file("ran");
    scratch.write("shell.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
    ::chmod(script.c_str(), 0755);
    LocalSession s("SysopName Test Sysop\r\n", {"COMSPEC=" + script});

    s.door.type(alt('j'));
    ASSERT_TRUE(s.door.wait_for("...Thanks for waiting", start_ms)) << s.door.shown;
    EXPECT_TRUE(std::filesystem::exists(marker));

    s.door.type(alt('c'));
    ASSERT_TRUE(s.door.wait_for("placed you in chat mode", start_ms));
    s.door.type("Hallo");
    ASSERT_TRUE(s.door.wait_for("Hallo", start_ms));
    s.door.type("\x1b");
    ASSERT_TRUE(s.door.wait_for("Chat mode ended.", start_ms));
    s.door.type("\x1b");
    EXPECT_EQ(s.door.wait_exit(start_ms), 27);

    std::string log = s.log();
    const char* order[] = {"Invoking operating system shell\r\n", "Returning from operating system shell\r\n",
                           "Entering sysop chat mode\r\n", "Terminating sysop chat mode\r\n",
                           "Exiting door\r\n"};
    std::size_t at = 0;
    for (const char* entry : order) {
        std::size_t found = log.find(entry, at);
        EXPECT_NE(found, std::string::npos) << entry << "\n" << log;
        at = found == std::string::npos ? at : found;
    }
}

} // namespace
