// The caller's input on every kind of line the door can be given: a device path, a tty handed
// down by the BBS, a telnet socket and a plain socket. Enter, cursor keys and ESC arrive as the
// same keys on each; and nothing the caller sends, whatever the bytes, is ever taken as one of
// the system operator's keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "door/kit/kit_state.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/services/send.hpp"
#include "support/limits_fixture.hpp"
#include "support/pty_caller.hpp"

namespace {

using limits_fixture::ProgramEnded;
using limits_fixture::TestKit;
using testing_door::PtyPair;

enum class Kind { device_path, tty_handle, telnet_socket, plain_socket };

const char* name_of(Kind k)
{
    switch (k) {
    case Kind::device_path: return "device path";
    case Kind::tty_handle: return "tty handed down";
    case Kind::telnet_socket: return "telnet socket";
    case Kind::plain_socket: return "plain socket";
    }
    return "?";
}

const Kind all_kinds[] = {Kind::device_path, Kind::tty_handle, Kind::telnet_socket, Kind::plain_socket};

// A Kit with its caller on one kind of line, opened as the door opens it.
struct Line {
    TestKit t;
    std::unique_ptr<PtyPair> pty;
    int caller = -1;  // the caller's end: the pty master or the far socket
    int handle = -1;  // the descriptor handed down, closed by the test

    explicit Line(Kind kind)
    {
        namespace platform = kit::platform;
        kit::platform::ChannelError e = platform::ChannelError::none;
        if (kind == Kind::device_path || kind == Kind::tty_handle) {
            pty = std::make_unique<PtyPair>();
            caller = pty->master.fd;
            if (kind == Kind::device_path) {
                e = platform::channel_open(t.kit.channel, pty->slave_path, 38400);
            } else {
                handle = ::dup(pty->slave_fd);
                e = platform::channel_open_handle(t.kit.channel, handle, 1, 38400);
            }
        } else {
            int sv[2];
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
            caller = sv[1];
            handle = sv[0];
            e = platform::channel_open_handle(t.kit.channel, handle, kind == Kind::telnet_socket ? 2 : 1, 38400);
        }
        EXPECT_EQ(e, platform::ChannelError::none);
        t.kit.session.line_speed = t.kit.session.drop_line_speed = 38400;
    }
    ~Line()
    {
        kit::platform::channel_release(t.kit.channel);
        if (handle >= 0)
            ::close(handle);
        if (!pty && caller >= 0)
            ::close(caller);
    }

    void send(std::string_view bytes)
    {
        ASSERT_EQ(::write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Real time for the bytes to cross the line before the Kit looks.
        pollfd p{t.kit.channel.in_fd, POLLIN, 0};
        ::poll(&p, 1, 200);
    }

    std::string keys()
    {
        std::string k(t.kit.keys.begin(), t.kit.keys.end());
        t.kit.keys.clear();
        return k;
    }
};

// A piece of the caller's input, after `gap_ms` of the Kit's waiting.
struct Piece {
    int gap_ms;
    std::string bytes;
};

std::string keys_from(Line& line, const std::vector<Piece>& pieces)
{
    for (const Piece& p : pieces) {
        if (p.gap_ms > 0)
            kit::pump_input(line.t.kit, p.gap_ms);
        line.send(p.bytes);
        kit::pump_input(line.t.kit, 0);
    }
    for (int i = 0; i < 3; ++i)
        kit::pump_input(line.t.kit, 100);
    return line.keys();
}

TEST(CallerInput, TheSameKeysOnEveryKindOfLine)
{
    using namespace std::string_literals;
    const std::string ext(1, static_cast<char>(kit::caller_extended_key));
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::string keys;
    };
    const std::vector<Case> cases = {
        {"Enter as CR LF", {{0, "\r\n"}}, "\r"},
        {"Enter as CR NUL", {{0, "\r\0"s}}, "\r"},
        {"two Enters, split", {{0, "\r"}, {10, "\n\r"}, {10, "\0"s}}, "\r\r"},
        {"Down arrow", {{0, "\x1b[B"}}, ext},
        {"Down arrow split 20 ms after ESC", {{0, "\x1b"}, {20, "[B"}}, ext},
        {"F1 split in three", {{0, "\x1b"}, {10, "O"}, {10, "P"}}, ext},
        {"lone ESC", {{0, "\x1b"}}, "\x1b"},
        {"ESC, a key long after", {{0, "\x1b"}, {400, "["}}, "\x1b["},
        {"ESC and a letter (Alt+letter)", {{0, "\x1bj"}}, ext},
        {"ESC, a letter long after", {{0, "\x1b"}, {400, "j"}}, "\x1bj"},
        {"X10 mouse report", {{0, "\x1b[M !!"}}, ""},
        {"bracketed paste", {{0, "\x1b[200~ab\x1b[201~"}}, "ab"},
        {"cursor-position report unasked", {{0, "\x1b[24;80R"}}, ""},
    };
    for (Kind kind : all_kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name_of(kind)) + ": " + c.what);
            Line line(kind);
            EXPECT_EQ(keys_from(line, c.pieces), c.keys);
        }
    }
}

// CR LF is one Enter only when the two come together; an LF typed long after is a key. (Under
// telnet, CR LF is the protocol's own end of line, taken out by the telnet layer.)
TEST(CallerInput, AnLfLongAfterAnEnterIsAKey)
{
    for (Kind kind : {Kind::device_path, Kind::tty_handle, Kind::plain_socket}) {
        SCOPED_TRACE(name_of(kind));
        Line line(kind);
        EXPECT_EQ(keys_from(line, {{0, "\r"}, {400, "\n"}, {400, "\r"}, {0, "\n"}}), "\r\n\r");
    }
}

TEST(CallerInput, LoneEscIsAKeyWithinAFewTensOfMilliseconds)
{
    for (Kind kind : all_kinds) {
        SCOPED_TRACE(name_of(kind));
        Line line(kind);
        line.send("\x1b");
        const std::int64_t sent = line.t.kit.clock.steady_ms();
        EXPECT_EQ(kit::wait_key_for(line.t.kit, 5000), 27);
        EXPECT_LE(line.t.kit.clock.steady_ms() - sent, 100);
    }
}

// The door read an ESC and was then busy for a while (sending a screen to a slow line): the rest
// of the arrow key that waited in the line meanwhile still makes it one key; an ESC with nothing
// after it is ESC at the first look that finds the line quiet.
TEST(CallerInput, TheRestOfAKeyThatWaitedWhileTheDoorWasBusy)
{
    Line line(Kind::device_path);
    line.send("\x1b");
    kit::pump_input(line.t.kit, 0);
    line.t.time.steady_ms += 300; // busy, no look at the line
    EXPECT_EQ(keys_from(line, {{0, "[A"}}), std::string(1, static_cast<char>(kit::caller_extended_key)));

    line.send("\x1b");
    kit::pump_input(line.t.kit, 0);
    line.t.time.steady_ms += 300;
    kit::pump_input(line.t.kit, 0);
    EXPECT_EQ(line.keys(), "\x1b");
}

TEST(CallerInput, DiscardDropsAHeldEsc)
{
    Line line(Kind::device_path);
    line.send("\x1b");
    kit::pump_input(line.t.kit, 0);
    kit::discard_input(line.t.kit);
    EXPECT_EQ(keys_from(line, {}), "");
}

// Every byte, every ESC pair and the sequences a terminal sends for Alt+letter, arrows and
// function keys, on every kind of line: none of it ends the session, opens a shell or a chat,
// changes the time, the status line or the caller's keyboard.
TEST(CallerInput, NothingFromTheCallerIsASysopKey)
{
    testing_door::TempDir dir;
    const std::string marker = dir.file("shell-ran");
    dir.write("shell.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
    std::filesystem::permissions(dir.file("shell.sh"), std::filesystem::perms::owner_all);
    const char* saved_comspec = std::getenv("COMSPEC");
    const std::string comspec = saved_comspec ? saved_comspec : "";
    ::setenv("COMSPEC", dir.file("shell.sh").c_str(), 1);

    std::string flood;
    for (int b = 0; b < 256; ++b)
        flood += static_cast<char>(b);
    for (int b = 0; b < 256; ++b)
        flood += std::string("\x1b") + static_cast<char>(b);
    for (char letter : std::string("hldjckHLDJCK"))
        flood += std::string("\x1b") + letter;
    for (const char* seq : {"\x1b[A", "\x1b[B", "\x1bOA", "\x1bOB", "\x1bOP", "\x1b[11~", "\x1b[[A", "\x1b[20~",
                            "\x1b[21~", "\x1b[1;3A", "\x1b\x1b[A"})
        flood += seq;

    for (Kind kind : all_kinds) {
        SCOPED_TRACE(name_of(kind));
        Line line(kind);
        line.t.start(60);
        kit::Session& s = line.t.kit.session;
        s.status_page = 0;
        s.security_level = 50;
        try {
            for (std::size_t at = 0; at < flood.size(); at += 64) {
                line.send(flood.substr(at, 64));
                kit::pump_input(line.t.kit, 0);
                line.t.kit.keys.clear(); // the door takes its keys
            }
            for (int i = 0; i < 3; ++i)
                kit::pump_input(line.t.kit, 100);
        } catch (const ProgramEnded& e) {
            ADD_FAILURE() << "the session ended with " << e.exit_code;
        }
        EXPECT_EQ(s.time_left, 60);
        EXPECT_EQ(s.status_page, 0);
        EXPECT_TRUE(s.caller_keyboard_enabled);
        EXPECT_FALSE(line.t.kit.chat.active);
        EXPECT_EQ(s.security_level, 50); // not locked out
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    saved_comspec ? ::setenv("COMSPEC", comspec.c_str(), 1) : ::unsetenv("COMSPEC");
}

// A caller who has stopped reading while the door sends and sends: the door waits for room,
// and meanwhile the time count goes on, warns and ends the session; the texts it sends on the
// way never start a second wait inside the first.
TEST(CallerStopsReading, TheTimeLimitStillEndsTheSession)
{
    TestKit t;
    t.connect_caller(); // nobody reads the far end
    t.start(2);
    const std::string chunk(4096, 'x');
    const std::int64_t began = t.kit.clock.steady_ms();
    const int code = t.ends_with([&] {
        for (int i = 0; i < 100'000; ++i)
            kit::send_remote(t.kit, chunk);
    });
    EXPECT_EQ(code, 3);
    EXPECT_GE(t.kit.clock.steady_ms() - began, 120'000);
    // Two minutes, a second for the check, and the end's own ten seconds for the output.
    EXPECT_LE(t.kit.clock.steady_ms() - began, 131'000);
}

} // namespace
