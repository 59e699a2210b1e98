// The shutdown: every end with its errorlevel, hang-up flag and closing entry; the time settled;
// the line speed put back; the screen reset; once only; bounded waits for a caller who stalls.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "door/kit/kit.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/services/shutdown.hpp"
#include "door/kit/services/log_file.hpp"
#include "support/limits_fixture.hpp"

using namespace limits_fixture;
using kit::EndReason;

namespace {

struct EndCase {
    EndReason reason;
    int errorlevel;
    bool hang_up;
    const char* closing_entry;
};

const EndCase end_cases[] = {
    {EndReason::carrier_lost, 1, false, "Carrier lost, exiting door"},
    {EndReason::hang_up, 2, true, "System operator terminating call, exiting door"},
    {EndReason::time_limit, 3, false, "User's time limit expired, exiting door"},
    {EndReason::inactivity, 4, true, "User keyboard inactivity time limit exceeded, exiting door"},
    {EndReason::return_to_bbs, 5, false, "System operator returning user to BBS, exiting door"},
};

using EndingKit = KitWithLog;

TEST(Ends, ErrorlevelHangUpAndClosingEntry)
{
    for (const auto& c : end_cases) {
        kit::EndInfo e = kit::end_info(c.reason);
        EXPECT_EQ(e.errorlevel, c.errorlevel);
        EXPECT_EQ(e.hang_up, c.hang_up);

        EndingKit t;
        t.connect_caller();
        t.start(60);
        EXPECT_EQ(t.ends_with([&] { kit::end_session(t.kit, c.reason); }), c.errorlevel);
        std::string log = t.log();
        EXPECT_EQ(log.substr(log.size() - std::string(c.closing_entry).size() - 2),
                  std::string(c.closing_entry) + "\r\n");
        EXPECT_TRUE(t.kit.ended);
        EXPECT_FALSE(t.kit.limits.running);
        EXPECT_FALSE(kit::log_is_open(t.kit.log));
        EXPECT_EQ(t.kit.channel.kind, kit::platform::ChannelKind::none); // released
    }
    EXPECT_EQ(kit::end_info(EndReason::normal).errorlevel, 6);
}

TEST(Ends, ExitHandlerFormReturnsAndLeavesTheExitCode)
{
    EndingKit t;
    t.start(60);
    bool ended_program = true;
    t.ends_with([&] {
        kit::shut_down(t.kit, 6, false, EndReason::normal, true);
        ended_program = false;
    });
    EXPECT_FALSE(ended_program);
    EXPECT_TRUE(t.kit.ended);
    EXPECT_NE(t.log().find("  Exiting door\r\n"), std::string::npos);
}

TEST(Ends, ASecondEndDoesNothing)
{
    EndingKit t;
    t.start(60);
    EXPECT_EQ(t.ends_with([&] { kit::shut_down(t.kit, 5, false, EndReason::return_to_bbs, false); }), 5);
    std::string log = t.log();
    // The second call returns at once: no second closing entry, no second end of the program.
    EXPECT_EQ(t.ends_with([&] { kit::shut_down(t.kit, 2, true, EndReason::hang_up, false); }), -1);
    EXPECT_EQ(t.log(), log);
    // Nor do the background checks start another end.
    t.kit.session.time_left = 0;
    EXPECT_EQ(t.ends_with([&] { kit::background_pass(t.kit); }), -1);
}

struct TimeCase {
    const char* what;
    int time_left_at_start;
    int time_left;
    int time_withheld;
    int minutes_spent;
    int time_left_after;
    int adjust;
};

TEST(Ends, TimeSettled)
{
    const TimeCase cases[] = {
        {"door-time cap used up", 45, 0, 35, 10, 35, 0},
        {"cap, left early", 45, 6, 35, 4, 41, 0},
        {"sysop added five", 60, 62, 0, 3, 62, -5},
        {"sysop took four", 60, 53, 0, 3, 53, 4},
        {"no change, 59 s spent", 30, 30, 0, 0, 30, 0},
    };
    for (const auto& c : cases) {
        TestKit t;
        t.kit.session.time_withheld = c.time_withheld;
        t.start(c.time_left_at_start - c.time_withheld);
        t.kit.session.time_left = static_cast<std::int16_t>(c.time_left);
        t.time.steady_ms += c.minutes_spent * 60'000 + 59'000;
        kit::shut_down(t.kit, 6, false, EndReason::normal, true);
        EXPECT_EQ(t.kit.session.time_left, c.time_left_after) << c.what;
        EXPECT_EQ(t.kit.session.time_used_adjust, c.adjust) << c.what;
        EXPECT_EQ(t.kit.session.time_withheld, 0) << c.what;
    }
}

TEST(Ends, LineSpeedBackAndScreenReset)
{
    TestKit t;
    t.connect_caller();
    t.kit.session.line_speed = 19200; // a locked speed while the session ran
    t.kit.session.drop_line_speed = 38400;
    t.start(60);
    kit::screen_feed(t.kit.screen, "some text on the screen");
    t.kit.screen.attr = 0x1E;
    t.kit.screen.status_line = true;
    kit::shut_down(t.kit, 6, false, EndReason::normal, true);
    EXPECT_EQ(t.kit.session.line_speed, 38400u);
    EXPECT_FALSE(t.kit.screen.status_line);
    EXPECT_EQ(t.kit.screen.attr, 0x07);
    for (const auto& cell : t.kit.screen.cells) {
        EXPECT_EQ(cell.ch, ' ');
        EXPECT_EQ(cell.attr, 0x07);
    }
}

TEST(Ends, LastTextsReachTheCaller)
{
    TestKit t;
    t.connect_caller();
    t.start(0);
    EXPECT_EQ(t.ends_with([&] { kit::background_pass(t.kit); }), 3);
    EXPECT_NE(t.caller_received().find(kit::time_used_up_text), std::string::npos);
}

// The caller stops reading: the line is filled until it takes no more, and more output waits.
void stop_reading(TestKit& t)
{
    std::string block(65536, 'x');
    while (::write(t.kit.channel.out_fd, block.data(), block.size()) > 0) {
    }
    kit::platform::channel_write(t.kit.channel, "still pending");
}

// A caller who stops reading: the output waits are bounded (10 s), on the kit's clock.
TEST(Ends, StalledCallerHoldsTheEndTenSecondsAtMost)
{
    for (bool hang_up : {true, false}) {
        TestKit t;
        t.connect_caller();
        t.start(60);
        stop_reading(t);
        std::int64_t before = t.time.steady_ms;
        EXPECT_EQ(t.ends_with([&] { kit::shut_down(t.kit, hang_up ? 2 : 5, hang_up,
                                                   hang_up ? EndReason::hang_up : EndReason::return_to_bbs,
                                                   false); }),
                  hang_up ? 2 : 5);
        EXPECT_GE(t.time.steady_ms - before, 10'000) << hang_up;
        EXPECT_LE(t.time.steady_ms - before, 10'200) << hang_up;
    }
}

// The carrier lost (a SIGHUP) while the caller had stopped reading and the BBS keeps the line
// open: nothing is waited for, nobody reads.
TEST(Ends, CarrierLostWithOutputPendingEndsAtOnce)
{
    TestKit t;
    t.connect_caller();
    t.start(60);
    stop_reading(t);
    std::int64_t before = t.time.steady_ms;
    EXPECT_EQ(t.ends_with([&] { kit::shut_down(t.kit, 1, false, EndReason::carrier_lost, false); }), 1);
    EXPECT_LT(t.time.steady_ms - before, 1'000);
}

// The caller gone during the end: the end goes on to its exit code and its log entry.
TEST(Ends, CallerGoneDuringTheEnd)
{
    EndingKit t;
    t.connect_caller();
    t.start(60);
    kit::platform::channel_write(t.kit.channel, "pending");
    ::close(t.caller_fd);
    t.caller_fd = -1;
    std::int64_t before = t.time.steady_ms;
    EXPECT_EQ(t.ends_with([&] { kit::end_session(t.kit, EndReason::hang_up); }), 2);
    EXPECT_LT(t.time.steady_ms - before, 1'000);
    std::string log = t.log();
    EXPECT_NE(log.find("System operator terminating call, exiting door\r\n"), std::string::npos);
}

// kit_exit as the door may call it: the errorlevel chooses the closing entry, and a second
// call does nothing.
TEST(KitExit, ErrorlevelChoosesTheClosingEntry)
{
    TempDir dir;
    kit::Kit& k = kit::the_kit();
    k.on_program_end = [](int code) { throw ProgramEnded{code}; };
    k.session.program_name = "ZANIBUSS! V1.00";
    k.session.user_name = "Guest User";
    k.session.log_file_name = dir.file("ZANIBUS1.LOG");
    kit::screen_init(k.screen);
    k.started = true;
    kit::log_entry(k, "Guest User enters via BBS");
    int code = -1;
    try {
        kit::kit_exit(2, true);
    } catch (const ProgramEnded& e) {
        code = e.exit_code;
    }
    EXPECT_EQ(code, 2);
    std::string log = read_file(dir.file("ZANIBUS1.LOG"));
    EXPECT_NE(log.find("  System operator terminating call, exiting door\r\n"), std::string::npos) << log;
    EXPECT_NO_THROW(kit::kit_exit(5, false));
    EXPECT_EQ(read_file(dir.file("ZANIBUS1.LOG")), log);
}

} // namespace
