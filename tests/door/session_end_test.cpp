// Every end of a session, with the door run as a process: its own terminal on a pty where the
// system operator's keys are typed, and for remote sessions a caller on a second pty.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

#include "support/pty_caller.hpp"

using namespace testing_door;

namespace {

constexpr int start_ms = 10'000; // generous: the machine is shared
const char* const end_prompt = "Ende = [ESC]";

// The local keyboard's Alt+letter: ESC and the letter at once.
std::string alt(char letter) { return std::string("\x1b") + letter; }

// A door directory with a configuration and one short joke.
struct DoorDir : TempDir {
    explicit DoorDir(std::string_view config_lines)
    {
        write("ZANIBUS!.CFG", config_lines);
        write_jokes(*this, {{"Der kurze Witz", "Eine Zeile.", "Noch eine."}});
    }
};

// Starts the door in `dir` on its own terminal (read through libvterm, asking nothing of it),
// with a caller's line if there is one.
void start_door(DoorProcess& door, const DoorDir& dir, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}, PtyPair* line = nullptr)
{
    door.tty.answer_cursor_query = false;
    door.hold_tty = true;
    door.watch_screens = true;
    door.line = line ? &line->master : nullptr;
    std::vector<std::string> all_env{"TERM=xterm"};
    all_env.insert(all_env.end(), env.begin(), env.end());
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, args, dir.path, all_env));
}

// The exit code, -1 when the door did not end in time (it is killed then), 128+n for signal n.
int exit_code(DoorProcess& door)
{
    return door.wait_exit(start_ms) ? door.exit_status : -1;
}

std::string last_entry(const std::string& log)
{
    std::size_t end = log.rfind("\r\n");
    if (end == std::string::npos || end < 2)
        return {};
    std::size_t begin = log.rfind("\r\n", end - 1);
    begin = begin == std::string::npos ? 0 : begin + 2;
    return end - begin > 12 ? log.substr(begin + 12, end - begin - 12) : std::string{};
}

// The local name prompt: the offered name taken with Enter.
void answer_name_prompt(DoorProcess& door)
{
    EXPECT_TRUE(door.wait_shown("Your name:", start_ms)) << door.shown;
    door.tty.send("\r");
}

// A local session at the end-of-joke prompt.
struct LocalSession {
    DoorDir dir;
    DoorProcess door;
    explicit LocalSession(std::string_view config = "SysopName Test Sysop\r\n",
                          const std::vector<std::string>& env = {})
        : dir(config)
    {
        start_door(door, dir, {}, env);
        answer_name_prompt(door);
        EXPECT_TRUE(door.wait_shown(end_prompt, start_ms)) << door.shown;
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
        s.door.tty.send(c.keys);
        EXPECT_EQ(exit_code(s.door), c.exit_code) << c.name;
        EXPECT_NE(s.door.shown.find(c.box_text), std::string::npos) << c.name;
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
        EXPECT_EQ(exit_code(s.door), c.exit_code) << c.signal_number;
        EXPECT_EQ(last_entry(s.log()), c.closing_entry) << c.signal_number;
    }
}

// The inactivity end asks for a hang-up (so its box says so); without a line nothing is hung up.
TEST(LocalEnds, InactivityEndsWithoutALine)
{
    LocalSession s("SysopName Test Sysop\r\nInactivityTimeout 2\r\n");
    EXPECT_EQ(exit_code(s.door), 4);
    // The warning comes at once (2 s is inside its 10 s window); the joke is drawn over its start.
    EXPECT_NE(s.door.shown.find("timeout in 10 seconds, press a key now"), std::string::npos);
    EXPECT_NE(s.door.shown.find("Ending call..."), std::string::npos);
    EXPECT_NE(s.door.shown.find("Maximum user inactivity time has elapsed, please call again."),
              std::string::npos);
    EXPECT_EQ(last_entry(s.log()), "User keyboard inactivity time limit exceeded, exiting door");
}

TEST(LocalEnds, TwoSessionsAppendToTheLog)
{
    DoorDir dir("SysopName Test Sysop\r\n");
    for (int i = 0; i < 2; ++i) {
        DoorProcess door;
        start_door(door, dir, {});
        answer_name_prompt(door);
        ASSERT_TRUE(door.wait_shown(end_prompt, start_ms));
        door.tty.send("\x1b");
        EXPECT_EQ(exit_code(door), 27);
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
    TempDir scratch;
    std::string script = scratch.file("shell.sh"), marker = scratch.file("ran");
    scratch.write("shell.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
    ::chmod(script.c_str(), 0755);
    LocalSession s("SysopName Test Sysop\r\n", {"COMSPEC=" + script});

    s.door.tty.send(alt('j'));
    ASSERT_TRUE(s.door.wait_shown("...Thanks for waiting", start_ms)) << s.door.shown;
    EXPECT_TRUE(std::filesystem::exists(marker));

    s.door.tty.send(alt('c'));
    ASSERT_TRUE(s.door.wait_shown("placed you in chat mode", start_ms));
    s.door.tty.send("Hallo");
    ASSERT_TRUE(s.door.wait_shown("Hallo", start_ms));
    s.door.tty.send("\x1b");
    ASSERT_TRUE(s.door.wait_shown("Chat mode ended.", start_ms));
    s.door.tty.send("\x1b");
    EXPECT_EQ(exit_code(s.door), 27);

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

// A caller on a pty line, the door started by the BBS with DOOR.SYS (30 minutes, level 100), at
// the end-of-joke prompt.
struct RemoteSession {
    PtyPair line;
    DoorDir dir;
    DoorProcess door;
    RemoteSession() : dir("SysopName Test Sysop\r\nSerialDevice " + line.slave_path + "\r\n")
    {
        dir.write("DOOR.SYS", door_sys("GUEST USER", 1, 38400, 30, "GR"));
        start_door(door, dir, {dir.path}, {}, &line);
        EXPECT_TRUE(line.master.wait_for("Ende = [ESC]", start_ms)) << line.master.seen;
    }
    std::string log() const { return dir.read("ZANIBUS1.LOG"); }
    // A line of the rewritten DOOR.SYS, from 1, without its line end.
    std::string drop_line(int n) const
    {
        std::string text = dir.read("DOOR.SYS");
        std::size_t at = 0;
        for (int i = 1; i < n && at != std::string::npos; ++i)
            at = text.find("\r\n", at) + 2;
        return text.substr(at, text.find("\r\n", at) - at);
    }
};

struct RemoteEndCase {
    const char* name;
    std::string local_keys;   // at the local keyboard
    std::string caller_keys;  // from the caller
    bool hang_up_line;        // the caller hangs up instead
    int signal_number;        // or the door gets this signal (0: none)
    int exit_code;
    const char* closing_entry;
    const char* box_text;
    const char* security_level;
};

TEST(RemoteEnds, ExitCodeLogEntryAndTheRewrittenDropFile)
{
    const RemoteEndCase cases[] = {
        {"ESC", "", "\x1b", false, 0, 27, "Exiting door", "Program is exiting...", "100"},
        {"Alt+H", alt('h'), "", false, 0, 2, "System operator terminating call, exiting door", "Ending call...", "100"},
        {"Alt+L", alt('l'), "", false, 0, 2, "System operator terminating call, exiting door", "Ending call...", "0"},
        {"Alt+D", alt('d'), "", false, 0, 5, "System operator returning user to BBS, exiting door",
         "Program is exiting...", "100"},
        {"carrier", "", "", true, 0, 1, "Carrier lost, exiting door", "Program is exiting...", "100"},
        {"SIGTERM", "", "", false, SIGTERM, 5, "System operator returning user to BBS, exiting door",
         "Program is exiting...", "100"},
        {"SIGHUP", "", "", false, SIGHUP, 1, "Carrier lost, exiting door", "Program is exiting...", "100"},
    };
    for (const auto& c : cases) {
        RemoteSession s;
        // Another file in its place after the door has read it: the end writes the session's own.
        s.dir.write("DOOR.SYS", door_sys("SOMEONE ELSE", 1, 38400, 99, "NG"));
        s.door.tty.send(c.local_keys);
        s.line.master.send(c.caller_keys);
        if (c.hang_up_line)
            s.line.master.close_end();
        if (c.signal_number != 0)
            ::kill(s.door.pid, c.signal_number);
        EXPECT_EQ(exit_code(s.door), c.exit_code) << c.name;
        EXPECT_NE(s.door.shown.find(c.box_text), std::string::npos) << c.name;
        EXPECT_EQ(last_entry(s.log()), c.closing_entry) << c.name;
        EXPECT_NE(s.log().find("Guest User enters via BBS"), std::string::npos) << c.name << s.log();
        EXPECT_EQ(s.drop_line(15), c.security_level) << c.name;
        EXPECT_EQ(s.drop_line(18), "1800") << c.name;
        EXPECT_EQ(s.drop_line(19), "30") << c.name;
        EXPECT_EQ(s.drop_line(10), "GUEST USER") << c.name;
    }
}

// The caller gone before the door has logged anything: the end still writes the drop file back.
TEST(RemoteEnds, CallerGoneDuringTheTerminalQueries)
{
    PtyPair line;
    line.master.answer_cursor_query = false;
    DoorDir dir("SysopName Test Sysop\r\nSerialDevice " + line.slave_path + "\r\n");
    dir.write("DOOR.SYS", door_sys("GUEST USER", 1, 38400, 30, "NG"));
    DoorProcess door;
    start_door(door, dir, {dir.path}, {}, &line);
    ASSERT_TRUE(line.master.wait_for("\x1b[6n", start_ms));
    dir.write("DOOR.SYS", door_sys("SOMEONE ELSE", 1, 38400, 99, "NG"));
    line.master.close_end();
    EXPECT_EQ(exit_code(door), 1);
    std::string drop = dir.read("DOOR.SYS");
    EXPECT_NE(drop.find("\r\nGUEST USER\r\n"), std::string::npos) << drop;
    EXPECT_NE(drop.find("\r\n1800\r\n30\r\n"), std::string::npos) << drop;
}

TEST(RemoteEnds, InactivityHangsUpTheCaller)
{
    PtyPair line;
    DoorDir dir("SysopName Test Sysop\r\nInactivityTimeout 2\r\nSerialDevice " + line.slave_path + "\r\n");
    dir.write("DOOR.SYS", door_sys("GUEST USER", 1, 38400, 30, "GR"));
    DoorProcess door;
    start_door(door, dir, {dir.path}, {}, &line);
    EXPECT_EQ(exit_code(door), 4);
    EXPECT_NE(line.master.seen.find("Maximum user inactivity time has elapsed, please call again."),
              std::string::npos);
    EXPECT_NE(door.shown.find("Ending call..."), std::string::npos);
    EXPECT_EQ(last_entry(dir.read("ZANIBUS1.LOG")),
              "User keyboard inactivity time limit exceeded, exiting door");
}

} // namespace
