// The door as a process on ptys, with the caller's line chosen the ways BBS packages on Linux
// set a door up: which line is the caller's, that the caller's line is never the local console
// and never gives the system operator's keys, Enter and cursor keys as one key each whatever
// the terminal or telnet client sends, and a local console that keeps working while the caller
// has stopped reading.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/pty_caller.hpp"

namespace {

namespace fs = std::filesystem;
using testing_door::DoorProcess;
using testing_door::PtyEnd;
using testing_door::PtyPair;
using testing_door::TempDir;

constexpr int start_ms = 10'000; // generous: the machine is shared
constexpr const char* end_prompt = "Ende = [ESC]";
// The page pause, by the cursor move that puts its "[RETURN]" on row 19, column 70 (the end
// prompt has a "[RETURN]" of its own).
constexpr const char* page_pause = "\x1b[19;70H";

// What the local console's status line shows, and so what a caller must never see.
constexpr const char* status_texts[] = {"Time left:", "Alt+H", "Caller:"};

int count_of(const std::string& hay, std::string_view needle, std::size_t from = 0)
{
    int n = 0;
    for (auto at = hay.find(needle, from); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

std::string door32_sys(int comm_type, int handle)
{
    return std::to_string(comm_type) + "\r\n" + std::to_string(handle) +
           "\r\n38400\r\nWWIV 5.9\r\n17\r\nJohn Smith\r\nJohnny\r\n50\r\n45\r\n1\r\n3\r\n";
}

// A door directory: configuration, a joke of one page (or of two), a shell that leaves a mark.
struct DoorDir : TempDir {
    DoorDir(const std::string& config, bool long_joke = false)
    {
        write("ZANIBUS!.CFG", config);
        std::vector<std::string> joke = {"Der Hausmeister"};
        for (int i = 1; i <= (long_joke ? 20 : 3); ++i)
            joke.push_back("Zeile " + std::to_string(i));
        testing_door::write_jokes(*this, {joke});
        write("shell.sh", "#!/bin/sh\ntouch '" + file("shell-ran") + "'\n");
        fs::permissions(file("shell.sh"), fs::perms::owner_all);
    }
    bool shell_ran() const { return fs::exists(file("shell-ran")); }
    std::string log(int node) const { return read("ZANIBUS" + std::to_string(node) + ".LOG"); }
};

// Waits for `text` from the caller while the door's own terminal is read too.
bool caller_waits_for(PtyEnd& caller, DoorProcess& door, std::string_view text, int ms, std::size_t from = 0)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (caller.wait_for(text, 20, from))
            return true;
        if (&caller != &door.tty)
            door.pump(0);
    }
    return false;
}

// A telnet client's socket handed to the door in DOOR32.SYS (comm type 2), as a BBS does: the
// door keeps its end, the test reads and writes the other through a PtyEnd.
struct TelnetSocket {
    int door_end = -1;
    PtyEnd caller;
    TelnetSocket()
    {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) {
            caller.fd = sv[0];
            door_end = sv[1];
        }
    }
    ~TelnetSocket()
    {
        caller.close_end();
        close_door_end();
    }
    TelnetSocket(const TelnetSocket&) = delete;
    TelnetSocket& operator=(const TelnetSocket&) = delete;
    // Once the door has started with its copy.
    void close_door_end()
    {
        if (door_end >= 0)
            ::close(door_end);
        door_end = -1;
    }
};

// ---- which line is the caller's ----

enum class Line { door_tty, other_pty };

struct ChoiceCase {
    const char* what;
    std::string config;     // "%LINE%" becomes the other pty's path
    std::string drop_name;
    int comm_type;          // DOOR32.SYS only: -1 for DOOR.SYS
    Line caller;            // where the caller is
    int node;
    bool console = false;   // the door's terminal shows the local console
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.what; }

const ChoiceCase choice_cases[] = {
    {"SerialDevice stdio, DOOR.SYS", "SerialDevice stdio\r\n", "DOOR.SYS", -1, Line::door_tty, 2},
    {"no SerialDevice, DOOR.SYS on a pty", "; the caller on the pty\r\n", "DOOR.SYS", -1, Line::door_tty, 2},
    {"SerialDevice stdio, DOOR32.SYS comm type 0 (WWIV)", "SerialDevice stdio\r\n", "DOOR32.SYS", 0, Line::door_tty, 3},
    {"no SerialDevice, DOOR32.SYS comm type 0", "", "DOOR32.SYS", 0, Line::door_tty, 3},
    {"SerialDevice naming the door's own terminal", "SerialDevice /dev/stdin\r\n", "DOOR.SYS", -1, Line::door_tty, 2},
    {"SerialDevice naming the controlling terminal", "SerialDevice /dev/tty\r\n", "DOOR.SYS", -1, Line::door_tty, 2},
    {"DOOR32.SYS comm type 1, a tty handed down, LocalConsole", "LocalConsole\r\n", "DOOR32.SYS", 1, Line::other_pty, 3, true},
    {"DOOR32.SYS comm type 1, a tty handed down, no console asked for", "", "DOOR32.SYS", 1, Line::other_pty, 3, false},
    {"SerialDevice with a device path", "SerialDevice %LINE%\r\n", "DOOR.SYS", -1, Line::other_pty, 2, true},
    {"SerialDevice with a device path, DOOR32.SYS comm type 0 (WWIV)", "SerialDevice %LINE%\r\n", "DOOR32.SYS", 0, Line::other_pty, 3, true},
};

class CallerLineChoice : public ::testing::TestWithParam<ChoiceCase> {};

// The caller types the local console's Alt+J, Alt+H, Alt+D, an arrow and F2 at the end prompt,
// then ESC: each is one key of the caller's, and the ESC ends the door (27); no shell, no
// hang-up, no return to the BBS. The caller never sees the status line; where the door's
// terminal is not the caller's, it is the console.
TEST_P(CallerLineChoice, TheCallersLineIsNeverTheConsole)
{
    const ChoiceCase& c = GetParam();
    PtyPair line;
    std::string config = c.config;
    if (auto at = config.find("%LINE%"); at != std::string::npos)
        config.replace(at, 6, line.slave_path);
    DoorDir dir(config);
    if (c.comm_type >= 0)
        dir.write(c.drop_name, door32_sys(c.comm_type, c.comm_type == 1 ? line.slave_fd : 0));
    else
        dir.write(c.drop_name, testing_door::door_sys("JOHN SMITH", 2, 38400, 45, "GR"));

    DoorProcess door;
    door.watch_screens = true;
    if (c.caller == Line::other_pty) {
        door.line = &line.master;
        door.inherited = {line.slave_fd};
    }
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.file(c.drop_name)}, dir.path, {"COMSPEC=" + dir.file("shell.sh")}));
    PtyEnd& caller = c.caller == Line::door_tty ? door.tty : line.master;
    ASSERT_TRUE(caller_waits_for(caller, door, end_prompt, start_ms)) << testing::PrintToString(caller.seen);
    caller.send("\x1bj\x1bh\x1b" "d\x1b[A\x1bOQ\x1b");
    ASSERT_TRUE(door.wait_exit(start_ms));
    EXPECT_EQ(door.exit_status, 27);
    EXPECT_FALSE(dir.shell_ran());
    for (const char* t : status_texts)
        EXPECT_EQ(caller.seen.find(t), std::string::npos) << t;
    if (c.console)
        EXPECT_NE(door.shown.find("Time left:"), std::string::npos) << "the door's terminal is the console";
    else
        EXPECT_EQ(door.shown.find("Time left:"), std::string::npos) << "no console but where the configuration puts it";
    // A remote session: the caller's name, node and the entry line of a caller.
    const std::string log = dir.log(c.node);
    EXPECT_NE(log.find("John Smith enters via BBS"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Each, CallerLineChoice, ::testing::ValuesIn(choice_cases),
                         [](const testing::TestParamInfo<ChoiceCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// ---- a handle that is not what DOOR32.SYS says ----

// A BBS may leak other nodes' descriptors into the door: another pty's master at the handle's
// number must not become the caller's line, nor a pipe or a tty a socket. The door stops with a
// line that names the handle on its own terminal (the caller's), sends nothing to the other
// terminal, draws no console and starts no shell.
enum class Leaked { pty_master, pipe, tty_as_socket };

struct LeakedCase {
    const char* what;
    Leaked leaked;
    int comm_type;
    const char* message;
};

void PrintTo(const LeakedCase& c, std::ostream* os) { *os << c.what; }

const LeakedCase leaked_cases[] = {
    {"another pty's master as a serial line", Leaked::pty_master, 1, "handle 50 is not a serial line the door may use"},
    {"another pty's master as a socket", Leaked::pty_master, 2, "handle 50 is not a connected socket"},
    {"a pipe as a socket", Leaked::pipe, 2, "handle 50 is not a connected socket"},
    {"a pipe as a serial line", Leaked::pipe, 1, "handle 50 is not a serial line the door may use"},
    {"a tty as a socket", Leaked::tty_as_socket, 2, "handle 50 is not a connected socket"},
};

class LeakedHandle : public ::testing::TestWithParam<LeakedCase> {};

TEST_P(LeakedHandle, IsRefusedAndNoConsoleOpens)
{
    const LeakedCase& c = GetParam();
    constexpr int handle = 50;
    PtyPair other; // a terminal nobody watches: its slave side is read here
    int pipe_fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const int source = c.leaked == Leaked::pty_master ? other.master.fd
                       : c.leaked == Leaked::pipe     ? pipe_fds[1]
                                                      : other.slave_fd;
    ASSERT_EQ(::dup2(source, handle), handle);
    DoorDir dir("");
    dir.write("DOOR32.SYS", door32_sys(c.comm_type, handle));

    DoorProcess door;
    door.watch_screens = true;
    door.hold_tty = true;
    door.inherited = {handle};
    const bool started = door.start(ZANIBUSS_BIN, {dir.file("DOOR32.SYS")}, dir.path, {"COMSPEC=" + dir.file("shell.sh")});
    ::close(handle);
    ::close(pipe_fds[1]);
    ASSERT_TRUE(started);
    ASSERT_TRUE(door.wait_exit(start_ms)) << door.tty.seen;
    door.tty.send("\x1bj");
    door.pump(100);
    EXPECT_EQ(door.exit_status, 0);
    EXPECT_NE(door.tty.seen.find(std::string("DOOR32.SYS ") + c.message), std::string::npos) << door.tty.seen;
    EXPECT_EQ(door.shown.find("Time left:"), std::string::npos);
    EXPECT_FALSE(dir.shell_ran());

    std::string reached; // what went to the other terminal or down the pipe
    char buf[4096];
    for (int fd : {c.leaked == Leaked::pipe ? pipe_fds[0] : other.slave_fd}) {
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            reached.append(buf, static_cast<std::size_t>(n));
        }
    }
    if (c.leaked == Leaked::pty_master) {
        other.master.pump(50);
        reached += other.master.seen;
    }
    EXPECT_EQ(reached, "");
    ::close(pipe_fds[0]);
}

INSTANTIATE_TEST_SUITE_P(Each, LeakedHandle, ::testing::ValuesIn(leaked_cases),
                         [](const testing::TestParamInfo<LeakedCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// ---- one key for one key ----

struct KeyCase {
    const char* what;
    std::vector<std::string> pieces; // sent 20 ms apart
};

void PrintTo(const KeyCase& k, std::ostream* os) { *os << k.what; }

const KeyCase key_cases[] = {
    {"Enter as CR LF", {"\r\n"}},
    {"Enter as CR NUL", {std::string("\r\0", 2)}},
    {"Down arrow", {"\x1b[B"}},
    {"Down arrow, ESC apart from the rest", {"\x1b", "[B"}},
    {"F1 in application mode", {"\x1bOP"}},
};

enum class Channel { stdio, device, telnet_socket };

class OneKey : public ::testing::TestWithParam<std::tuple<Channel, KeyCase>> {};

// At the page pause the key goes on to the joke's end prompt, not beyond; at the end prompt it
// shows exactly one more joke and never ends the door. A lone ESC then ends it at once.
TEST_P(OneKey, EnterAndCursorKeysAreOneKeyEach)
{
    const auto& [channel, k] = GetParam();
    PtyPair line;
    TelnetSocket socket;
    const bool stdio = channel == Channel::stdio;
    const bool telnet = channel == Channel::telnet_socket;
    DoorDir dir(stdio ? "SerialDevice stdio\r\n"
                : telnet ? "; the caller on DOOR32.SYS's socket\r\n"
                         : "SerialDevice " + line.slave_path + "\r\n",
                true);
    if (telnet)
        dir.write("DOOR32.SYS", door32_sys(2, socket.door_end));
    else
        dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "GR"));
    DoorProcess door;
    if (channel == Channel::device)
        door.line = &line.master;
    if (telnet)
        door.inherited = {socket.door_end};
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {telnet ? dir.file("DOOR32.SYS") : dir.path}, dir.path));
    socket.close_door_end();
    PtyEnd& caller = stdio ? door.tty : telnet ? socket.caller : line.master;
    const int node = telnet ? 3 : 1;
    auto press = [&] {
        for (std::size_t i = 0; i < k.pieces.size(); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            caller.send(k.pieces[i]);
        }
    };

    ASSERT_TRUE(caller_waits_for(caller, door, page_pause, start_ms));
    std::size_t mark = caller.seen.size();
    press();
    ASSERT_TRUE(caller_waits_for(caller, door, end_prompt, start_ms, mark));
    caller_waits_for(caller, door, "never sent", 400); // time for a second key to show
    EXPECT_EQ(count_of(caller.seen, page_pause, mark), 0) << "one key, one step";
    EXPECT_EQ(count_of(caller.seen, end_prompt, mark), 1);

    mark = caller.seen.size();
    press();
    ASSERT_TRUE(caller_waits_for(caller, door, page_pause, start_ms, mark));
    caller_waits_for(caller, door, "never sent", 400);
    EXPECT_FALSE(door.exited);
    EXPECT_EQ(count_of(caller.seen, page_pause, mark), 1) << "exactly one more joke";

    mark = caller.seen.size();
    caller.send("\r");
    ASSERT_TRUE(caller_waits_for(caller, door, end_prompt, start_ms, mark));
    const auto before = std::chrono::steady_clock::now();
    caller.send("\x1b");
    ASSERT_TRUE(door.wait_exit(start_ms));
    EXPECT_EQ(door.exit_status, 27);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_EQ(count_of(dir.log(node), "Joke shown"), 2);
}

std::string channel_name(Channel c)
{
    switch (c) {
    case Channel::stdio: return "Stdio";
    case Channel::device: return "Device";
    case Channel::telnet_socket: return "TelnetSocket";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Each, OneKey,
                         ::testing::Combine(::testing::Values(Channel::stdio, Channel::device, Channel::telnet_socket),
                                            ::testing::ValuesIn(key_cases)),
                         [](const testing::TestParamInfo<std::tuple<Channel, KeyCase>>& info) {
                             return channel_name(std::get<0>(info.param)) + "Key" +
                                    std::to_string(info.index % std::size(key_cases));
                         });

// ---- the terminal's answer to the RIP query ----

struct RipAnswerCase {
    const char* what;
    std::vector<std::string> pieces; // sent 30 ms apart, as a 38400 line through a BBS's pty
};

void PrintTo(const RipAnswerCase& c, std::ostream* os) { *os << c.what; }

const RipAnswerCase rip_answer_cases[] = {
    {"whole", {"RIPSCRIP015400"}},
    {"in three pieces", {"RIP", "SCRIP01", "5400"}},
    {"with the NUL one terminal program ends it with", {"RIPSCRIP015400", std::string("\0", 1)}},
    {"... in the same read", {std::string("RIPSCRIP015400\0", 15)}},
};

class RipAnswer : public ::testing::TestWithParam<RipAnswerCase> {};

// The caller gets the RIP screen and one joke; no byte of the answer is a key that shows a
// second joke at the end prompt.
TEST_P(RipAnswer, NoPartOfItIsAKey)
{
    const RipAnswerCase& c = GetParam();
    DoorDir dir("SerialDevice stdio\r\n");
    dir.write("ZANIBUS!.RIP", "!|*|e|c0F|@0000RIP screen\r\n");
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "GR"));
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.file("DOOR.SYS")}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("\x1b[!", start_ms));
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        door.tty.send(c.pieces[i]);
    }
    ASSERT_TRUE(door.tty.wait_for(end_prompt, start_ms));
    door.tty.pump(500); // time for a second joke to show
    EXPECT_NE(door.tty.seen.find("RIP screen"), std::string::npos);
    EXPECT_EQ(count_of(door.tty.seen, end_prompt), 1);
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(start_ms));
    EXPECT_EQ(door.exit_status, 27);
    EXPECT_EQ(count_of(dir.log(1), "Joke shown"), 1);
}

INSTANTIATE_TEST_SUITE_P(Each, RipAnswer, ::testing::ValuesIn(rip_answer_cases),
                         [](const testing::TestParamInfo<RipAnswerCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// ---- a caller who stops reading ----

// The caller's line takes nothing while the door sends a large screen: the system operator's
// arrow key shows on the status line and Alt+D ends the session, each within about a second.
// The line is a device the door opens itself, a tty the BBS hands down (a descriptor in
// blocking mode, which the door must not change), or a telnet client's socket.
enum class Stuck { device_path, handed_down_tty, telnet_socket };

class CallerStopsReading : public ::testing::TestWithParam<Stuck> {};

TEST_P(CallerStopsReading, TheConsoleKeepsItsKeysAndStatusLine)
{
    const Stuck kind = GetParam();
    PtyPair line;        // nobody reads its master
    TelnetSocket socket; // nor the caller's end of this one, past the start
    DoorDir dir(kind == Stuck::device_path ? "SerialDevice " + line.slave_path + "\r\nInactivityTimeout 0\r\n"
                                           : "LocalConsole\r\nInactivityTimeout 0\r\n");
    const std::string drop = kind == Stuck::device_path ? "DOOR.SYS" : "DOOR32.SYS";
    if (kind == Stuck::device_path)
        dir.write(drop, testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "GR"));
    else if (kind == Stuck::handed_down_tty)
        dir.write(drop, door32_sys(1, line.slave_fd));
    else
        dir.write(drop, door32_sys(2, socket.door_end));
    // Screen after screen drawn from the top without a line feed, so no page pause comes; odd
    // sizes, so that the line fills up in the middle of a write.
    std::string art;
    while (art.size() < 400'000)
        art += "\x1b[H\x1b[1;33m" + std::string(1901, '#');
    dir.write("ZANIBUS!.ANS", art);

    DoorProcess door;
    door.watch_screens = true;
    door.hold_tty = true;
    if (kind == Stuck::handed_down_tty)
        door.inherited = {line.slave_fd};
    if (kind == Stuck::telnet_socket)
        door.inherited = {socket.door_end};
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.file(drop)}, dir.path, {"TERM=xterm"}));
    socket.close_door_end();
    ASSERT_TRUE(door.wait_shown("Time left: 45 min", start_ms)) << door.shown;
    door.pump(1500); // the line is full by now and the door is waiting for room

    auto before = std::chrono::steady_clock::now();
    door.tty.send("\x1bOA"); // Up, as xterm sends it in keypad mode: one more minute
    EXPECT_TRUE(door.wait_shown("Time left: 46 min", 3000)) << door.shown;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));

    before = std::chrono::steady_clock::now();
    door.tty.send("\x1b" "d"); // Alt+D: back to the BBS
    EXPECT_TRUE(door.wait_shown("Program is exiting...", 3000)) << door.shown;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
    // The end would give the unread output its ten seconds; the caller hangs up instead.
    line.master.close_end();
    socket.caller.close_end();
    ASSERT_TRUE(door.wait_exit(start_ms));
    EXPECT_EQ(door.exit_status, 5);
}

INSTANTIATE_TEST_SUITE_P(Line, CallerStopsReading,
                         ::testing::Values(Stuck::device_path, Stuck::handed_down_tty, Stuck::telnet_socket),
                         [](const testing::TestParamInfo<Stuck>& info) {
                             switch (info.param) {
                             case Stuck::device_path: return std::string("DevicePath");
                             case Stuck::handed_down_tty: return std::string("HandedDownTty");
                             case Stuck::telnet_socket: return std::string("TelnetSocket");
                             }
                             return std::string();
                         });

} // namespace
