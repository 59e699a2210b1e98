// The platform's runtime: the one wait on named sources, the signal owner's events, terminal
// modes put back, and a program started and waited for.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/process.hpp"
#include "platform/signals.hpp"
#include "platform/terminal.hpp"
#include "platform/wait.hpp"

namespace {

using namespace kit::platform;

struct Pair {
    int door = -1, peer = -1;
    Pair()
    {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0)
            door = sv[0], peer = sv[1];
    }
    ~Pair()
    {
        for (int fd : {door, peer})
            if (fd >= 0)
                ::close(fd);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
};

struct WaitCase {
    const char* name;
    bool peer_writes, peer_closes, ask_room;
    bool caller_in, caller_room; // what the wait says
};

TEST(Wait, TheCallersLineAndItsRoomOnOneDescriptor)
{
    const WaitCase cases[] = {
        {"quiet", false, false, false, false, false},
        {"a key", true, false, false, true, false},
        {"room asked", false, false, true, false, true},
        {"a key and room", true, false, true, true, true},
        {"hung up", false, true, false, true, false},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        ASSERT_GE(p.door, 0);
        if (c.peer_writes) {
            ASSERT_EQ(::write(p.peer, "k", 1), 1);
        }
        if (c.peer_closes) {
            ::close(p.peer);
            p.peer = -1;
        }
        WaitSources sources;
        sources.caller_in = p.door;
        sources.caller_room = c.ask_room ? p.door : -1;
        const WaitReady ready = wait_for_sources(sources, c.caller_in || c.caller_room ? 1000 : 0);
        EXPECT_EQ(ready.caller_in, c.caller_in);
        EXPECT_EQ(ready.caller_room, c.caller_room);
        EXPECT_FALSE(ready.keyboard);
        EXPECT_FALSE(ready.signals);
    }
}

TEST(Wait, AKeyboardThatWentAwayIsSaid)
{
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    WaitSources sources;
    sources.keyboard = p[0];
    EXPECT_FALSE(wait_for_sources(sources, 0).keyboard);
    ::close(p[1]);
    const WaitReady ready = wait_for_sources(sources, 1000);
    EXPECT_TRUE(ready.keyboard);
    EXPECT_TRUE(ready.keyboard_gone);
    ::close(p[0]);
}

// A noted signal wakes a wait on the signals at once, hang-up first, and each is taken once.
TEST(Signals, EventsWakeTheWaitAndAreTakenInOrder)
{
    WaitSources sources;
    sources.signals = true;
    signals_note(SIGTERM);
    signals_note(SIGHUP);
    EXPECT_TRUE(signals_pending());
    EXPECT_TRUE(wait_for_sources(sources, 1000).signals);
    EXPECT_EQ(signals_take(), SignalEvent::hang_up);
    EXPECT_EQ(signals_take(), SignalEvent::end_asked);
    EXPECT_EQ(signals_take(), SignalEvent::none);
    EXPECT_FALSE(signals_pending());
    EXPECT_FALSE(wait_for_sources(sources, 0).signals) << "the pipe was drained";
}

// With the handlers in place and the session listening, SIGINT is an event, except while a
// program on the terminal owns the keyboard's signals.
TEST(Signals, AProgramOnTheTerminalOwnsCtrlC)
{
    signals_install();
    signals_listen();
    signals_ignore_keyboard(true);
    ::kill(::getpid(), SIGINT);
    EXPECT_FALSE(signals_pending());
    signals_ignore_keyboard(false);
    ::kill(::getpid(), SIGINT);
    EXPECT_EQ(signals_take(), SignalEvent::end_asked);
    for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGPIPE})
        std::signal(s, SIG_DFL);
}

struct Pty {
    int master = -1, slave = -1;
    Pty() { ::openpty(&master, &slave, nullptr, nullptr, nullptr); }
    ~Pty()
    {
        ::close(master);
        ::close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    termios mode() const
    {
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }
};

TEST(TerminalModes, RawWhileHeldAndPutBackAfter)
{
    for (bool by_signal_path : {false, true}) {
        SCOPED_TRACE(by_signal_path ? "restore_terminals" : "terminal_restore");
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        ASSERT_TRUE(pty.mode().c_lflag & ICANON);
        ASSERT_TRUE(terminal_make_raw(pty.slave, RawLine{.speed = 2400, .local_line = true}));
        termios raw = pty.mode();
        EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_TRUE(raw.c_cflag & CLOCAL);
        EXPECT_EQ(::cfgetospeed(&raw), static_cast<speed_t>(B2400));
        if (by_signal_path)
            restore_terminals();
        else
            terminal_restore(pty.slave);
        termios back = pty.mode();
        EXPECT_TRUE(back.c_lflag & ICANON);
        EXPECT_TRUE(back.c_lflag & ECHO);
        EXPECT_FALSE(back.c_cflag & CLOCAL);
    }
}

TEST(TerminalModes, OnlyTerminalsAreTouched)
{
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    EXPECT_FALSE(terminal_make_raw(p[0], RawLine{}));
    EXPECT_FALSE(terminal_guard(p[0], nullptr));
    ::close(p[0]);
    ::close(p[1]);
}

TEST(Process, TheFirstProgramThatStartsRuns)
{
    using List = std::vector<std::string>;
    EXPECT_TRUE(run_first_program(List{"/no/such/program", "true"}));
    EXPECT_FALSE(run_first_program(List{"/no/such/program", "/"}));
    EXPECT_TRUE(run_first_program(List{"false"})) << "started is what counts, not its exit code";
}

} // namespace
