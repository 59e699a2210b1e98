// The background checks with the fake clock: the minute count and its warnings, inactivity,
// carrier, noted signals, and the system operator's keys with the chat and the shell.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "door/kit/services/chat.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/services/send.hpp"
#include "door/kit/services/shell.hpp"
#include "door/kit/services/signals.hpp"
#include "door/kit/services/sysop_keys.hpp"
#include "platform/signals.hpp"
#include "support/limits_fixture.hpp"
#include "support/pc_terminal.hpp"

using namespace limits_fixture;
namespace scan = kit::platform::scan;

namespace {

const std::string warn3 = "\n\rWARNING: You only have 3 minute(s) remaining for this session.\n\r\n\r";
const std::string warn2 = "\n\rWARNING: You only have 2 minute(s) remaining for this session.\n\r\n\r";
const std::string warn1 = "\n\rWARNING: You only have 1 minute(s) remaining for this session.\n\r\n\r";
const std::string sorry = kit::time_used_up_text;
const std::string idle_warning =
    "\n\rWARNING: Inactivity timeout in 10 seconds, press a key now to remain online.\n\r\n\r";
const std::string idle_end = kit::inactivity_end_text;

// An extended key has 0 as its character and is told by its scan code; an ordinary key has its
// character and scan code 0.
kit::platform::LocalKey ext(std::uint8_t s) { return {0, s}; }
kit::platform::LocalKey chr(char c) { return {static_cast<std::uint8_t>(c), 0}; }

// A test Kit with a log in a temporary directory whose block has been opened.
struct LoggedKit : KitWithLog {
    using KitWithLog::KitWithLog;
    // The text of the last entry, without its time stamp.
    std::string last_entry() const
    {
        // Takes what lies between the last two line ends and drops the first 12 characters, the
        // length of "> 12:00:00  ". It needs a log that ends in a line end and has another line
        // before the last entry.
        std::string text = log();
        std::size_t end = text.rfind("\r\n");
        std::size_t begin = text.rfind("\r\n", end - 1) + 2;
        return text.substr(begin + 12, end - begin - 12);
    }
};

TEST(TimeLimit, FiveMinutesWarnAtThreeTwoOneThenSorry)
{
    LoggedKit t;
    t.connect_caller();
    // Nobody types in this test, and the default inactivity limit of 200 seconds would end the
    // session before its five minutes are over.
    t.kit.session.inactivity_timeout = 0;
    t.start(5);

    // At 150 seconds two whole minutes are gone: 5 has become 3, the first warning is out, and the
    // next one is not due for another 30 seconds.
    EXPECT_EQ(t.run_until_end(150'000), -1);
    std::string got = t.caller_received();
    EXPECT_EQ(count_of(got, warn3), 1);
    EXPECT_EQ(count_of(got, "WARNING"), 1);
    EXPECT_EQ(t.kit.session.time_left, 3);

    EXPECT_EQ(t.run_until_end(600'000), 3);
    EXPECT_EQ(t.elapsed_ms(), 300'000);
    // Reading the caller's text takes it away, so the two parts are joined here before their order
    // is compared.
    got += t.caller_received();
    std::size_t w3 = got.find(warn3), w2 = got.find(warn2), w1 = got.find(warn1), s = got.find(sorry);
    // Only the last text needs this check. A missing warning gives npos, the largest value, and
    // then fails one of the comparisons below.
    ASSERT_NE(s, std::string::npos);
    EXPECT_LT(w3, w2);
    EXPECT_LT(w2, w1);
    EXPECT_LT(w1, s);
    EXPECT_EQ(t.last_entry(), "User's time limit expired, exiting door");
}

TEST(TimeLimit, NoMinutesLeftEndsAtTheFirstPass)
{
    TestKit t;
    t.connect_caller();
    t.start(0);
    // ends_with gives the exit code with which the call ended the session, or -1 when it came back
    // normally. With no minutes left the first pass ends it, before the clock has moved.
    EXPECT_EQ(t.ends_with([&] { kit::background_pass(t.kit); }), 3);
    EXPECT_EQ(t.elapsed_ms(), 0);
    EXPECT_NE(t.caller_received().find(sorry), std::string::npos);
}

TEST(TimeLimit, DoorTimeCapEndsAfterTenMinutesAndGivesTheRestBack)
{
    // MaximumDoorTime 10 with 45 minutes left: start-up leaves 10 and withholds 35.
    TestKit t;
    // Has to be set before start, which adds the withheld minutes to the 10 it is given: 10 + 35 =
    // 45 at the start.
    t.kit.session.time_withheld = 35;
    t.kit.session.inactivity_timeout = 0;
    t.start(10);
    ASSERT_EQ(t.kit.session.time_left_at_start, 45);
    EXPECT_EQ(t.run_until_end(3'600'000), 3);
    EXPECT_EQ(t.elapsed_ms(), 600'000);
    // The ten minutes are used up and the 35 withheld ones are put back, 45 - 10 = 35. The
    // withheld count falls to 0, so they cannot be given back twice.
    EXPECT_EQ(t.kit.session.time_left, 35);
    EXPECT_EQ(t.kit.session.time_withheld, 0);
    EXPECT_EQ(t.kit.session.time_used_adjust, 0);
}

TEST(TimeLimit, ADoorAwayForMinutesIsChargedForAllOfThem)
{
    TestKit t;
    t.kit.session.inactivity_timeout = 0;
    t.start(10);
    // The clock is moved by hand, with no pass in between, so one single pass has to charge
    // several minutes.
    t.time.steady_ms += 3 * 60'000 + 500; // the door spent 3 minutes outside kit calls
    kit::background_pass(t.kit);
    EXPECT_EQ(t.kit.session.time_left, 7);
    // The mark is the time at which the next minute falls due. It moves on by whole minutes from
    // the start and not from the moment of the pass, so the odd 500 ms still count towards the
    // fourth minute.
    EXPECT_EQ(t.kit.limits.minute_mark_ms, t.start_ms + 4 * 60'000);
}

// Inactivity with the default limits, for a local session and one with a caller.
class Inactivity : public ::testing::TestWithParam<bool> {};

TEST_P(Inactivity, WarnsOnceAKeyRestartsThenEnds)
{
    const bool remote = GetParam();
    LoggedKit t;
    if (remote)
        t.connect_caller();
    t.start(60);
    // The two kinds of count differ: the caller's text is used up by reading it, so a second call
    // sees only what is new, while the local screen goes on showing an earlier warning.
    auto warnings = [&] {
        return remote ? count_of(t.caller_received(), idle_warning)
                      : count_of(t.local_screen_text(), "WARNING: Inactivity timeout in 10 seconds");
    };

    // Exactly 190 seconds without a key is still within the limit; the warning needs one
    // millisecond more.
    EXPECT_EQ(t.run_until_end(190'000), -1);
    EXPECT_EQ(warnings(), 0);
    EXPECT_EQ(t.run_until_end(5'000), -1); // a little more than 190 s: the warning, once
    int seen = warnings();
    EXPECT_EQ(seen, 1);

    // A key: from the caller's line, or at the local keyboard.
    if (remote)
        ASSERT_EQ(::write(t.caller_fd, "x", 1), 1);
    else
        kit::note_key(t.kit);
    // 189 seconds after the key there is neither a new warning nor an end, although the session as
    // a whole has by now been running for more than 380 seconds.
    EXPECT_EQ(t.run_until_end(189'000), -1);
    std::int64_t key_at = t.kit.limits.last_key_ms;
    EXPECT_GT(key_at, t.start_ms + 190'000);
    EXPECT_EQ(warnings(), remote ? 0 : 1); // the caller's text was taken above; no new one yet

    EXPECT_EQ(t.run_until_end(15'000), 4); // a new warning for the new idle spell, then the end
    // The end is counted from the key and not from the start or the warning, and comes at the
    // first millisecond past 200 seconds.
    EXPECT_EQ(t.time.steady_ms, key_at + 200'001);
    if (remote) {
        std::string got = t.caller_received();
        EXPECT_EQ(count_of(got, idle_warning), 1);
        EXPECT_NE(got.find(idle_end), std::string::npos);
    }
    EXPECT_EQ(t.last_entry(), "User keyboard inactivity time limit exceeded, exiting door");
}

// Bool() runs the test with false and then true; the lambda turns the value into a readable test
// name.
INSTANTIATE_TEST_SUITE_P(LocalAndRemote, Inactivity, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Remote" : "Local"; });

// The warning names the time it is given ahead of the end, whatever that time is.
TEST(InactivityWarning, SaysTheWarningTimeItIsGivenAt)
{
    TestKit t;
    t.connect_caller();
    t.kit.session.inactivity_warning = 30;
    t.start(60);
    EXPECT_EQ(t.run_until_end(169'000), -1);
    EXPECT_EQ(count_of(t.caller_received(), "WARNING: Inactivity timeout"), 0);
    EXPECT_EQ(t.run_until_end(2'000), -1);
    EXPECT_EQ(count_of(t.caller_received(),
                       "\n\rWARNING: Inactivity timeout in 30 seconds, press a key now to remain online.\n\r\n\r"),
              1);
}

TEST(InactivityOff, ZeroSwitchesItOffAndSwitchingOnRestartsTheCount)
{
    TestKit t;
    t.kit.session.inactivity_timeout = 0;
    t.start(120);
    // A thousand seconds pass, five times the default limit, without an end.
    EXPECT_EQ(t.run_until_end(1'000'000), -1);
    t.kit.session.inactivity_timeout = 200;
    // The idle time from before does not count: the limit runs its full 200 seconds from the
    // moment it is switched on, and the session ends within the two seconds after that.
    EXPECT_EQ(t.run_until_end(200'000), -1);
    EXPECT_EQ(t.run_until_end(2'000), 4);
}

TEST(Carrier, LostWhileWaitingForAKey)
{
    LoggedKit t;
    t.connect_caller();
    t.start(60);
    EXPECT_EQ(t.run_until_end(5'000), -1);
    ::close(t.caller_fd);
    // Closing the caller's side is what the kit sees as a lost carrier. The system may hand out
    // the old number again, so it is not kept.
    t.caller_fd = -1;
    EXPECT_EQ(t.run_until_end(5'000), 1);
    EXPECT_EQ(t.last_entry(), "Carrier lost, exiting door");
}

TEST(Carrier, NotCheckedInALocalSession)
{
    TestKit t;
    t.start(60);
    // No caller was connected, so there is no line that could be lost. 100 seconds also stay below
    // the inactivity limit, which would end the session for another reason.
    EXPECT_EQ(t.run_until_end(100'000), -1);
}

struct SignalCase {
    int signal_number;
    int exit_code;
    const char* closing_entry;
};

TEST(Signals, EndTheSessionThroughTheShutdown)
{
    // SIGHUP ends like a lost carrier, with code 1. SIGTERM and SIGINT end like the system
    // operator's Alt-D, with code 5 and the same log entry.
    const SignalCase cases[] = {
        {SIGHUP, 1, "Carrier lost, exiting door"},
        {SIGTERM, 5, "System operator returning user to BBS, exiting door"},
        {SIGINT, 5, "System operator returning user to BBS, exiting door"},
    };
    for (const auto& c : cases) {
        LoggedKit t;
        t.start(60);
        // Notes the signal directly, as no handler is installed for this Kit; a real SIGTERM would
        // end the test program.
        kit::platform::signals_note(c.signal_number);
        // A noted signal makes the next check due at once instead of after the usual wait of up to
        // a second.
        EXPECT_EQ(kit::next_check_due_ms(t.kit), 0);
        EXPECT_EQ(t.ends_with([&] { kit::background_pass(t.kit); }), c.exit_code) << c.signal_number;
        EXPECT_EQ(t.last_entry(), c.closing_entry);
        // The note belongs to the process and not to a Kit, so one left standing would end the
        // next case's session at its first pass.
        EXPECT_FALSE(kit::signal_pending());
    }
}

// A Kit that asks for signal handlers takes SIGTERM as an event once its checks are armed, and
// ends through the shutdown; the wait wakes for it.
TEST(Signals, TheHandlerOnlyNotes)
{
    LoggedKit t(kit::KitOptions{.signal_handlers = true});
    t.start(60);
    ::kill(::getpid(), SIGTERM); // delivered before kill() returns: the process lives on
    EXPECT_TRUE(kit::signal_pending());
    // The deadline is 0, so this only asks what is ready. The noted signal has to show up as a
    // source of its own, or a kit waiting for keys would sleep on.
    EXPECT_TRUE(kit::platform::wait_for_sources(kit::wait_sources(t.kit), 0).signals);
    EXPECT_EQ(t.run_until_end(1'000), 5);
    // Signal handlers belong to the process and outlive the Kit; without this, later tests would
    // run with them still in place.
    for (int s : {SIGHUP, SIGTERM, SIGINT})
        std::signal(s, SIG_DFL);
}

// A Kit handles the process's signals only when it asks to: a test's Kit by default leaves
// them as they were, also once its checks are armed.
TEST(Signals, AKitGetsTheHandlersItAsksFor)
{
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        // Sets a known starting point, so that a handler found below can only have come from this
        // Kit.
        std::signal(SIGTERM, SIG_DFL);
        TestKit t(kit::KitOptions{.signal_handlers = asked});
        t.start(60);
        // With a null pointer for the new action, sigaction changes nothing and only reports the
        // current one.
        struct sigaction now{};
        ::sigaction(SIGTERM, nullptr, &now);
        EXPECT_EQ(now.sa_handler != SIG_DFL, asked);
    }
    for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGPIPE})
        std::signal(s, SIG_DFL);
}

struct EndKeyCase {
    std::uint8_t key;
    int exit_code;
    int security_after;
    const char* closing_entry;
};

TEST(SysopKeys, EndsOfTheSession)
{
    // Alt-H and Alt-L share the exit code and the log entry. What sets them apart is the security
    // level, which Alt-L brings down to 0 and Alt-H leaves at 50.
    const EndKeyCase cases[] = {
        {scan::alt_h, 2, 50, "System operator terminating call, exiting door"},
        {scan::alt_l, 2, 0, "System operator terminating call, exiting door"},
        {scan::alt_d, 5, 50, "System operator returning user to BBS, exiting door"},
    };
    for (const auto& c : cases) {
        LoggedKit t;
        t.connect_caller();
        t.kit.session.security_level = 50;
        t.start(60);
        EXPECT_EQ(t.ends_with([&] { kit::take_sysop_key(t.kit, ext(c.key)); }), c.exit_code);
        EXPECT_EQ(t.kit.session.security_level, c.security_after);
        EXPECT_EQ(t.last_entry(), c.closing_entry);
    }
}

struct ArrowCase {
    int start;
    std::uint8_t key;
    int presses;
    int after;
};

TEST(SysopKeys, ArrowsStayWithinTheDay)
{
    // Each press moves the time by one minute, held between 0 and 1440, the minutes of a day: 1430
    // and 20 presses would make 1450 and stop at 1440, 2 and 5 presses down stop at 0.
    const ArrowCase cases[] = {
        {1430, scan::up, 20, 1440},
        {1439, scan::up, 1, 1440},
        {2, scan::down, 5, 0},
        {60, scan::down, 3, 57},
    };
    for (const auto& c : cases) {
        TestKit t;
        t.start(c.start);
        // A press at either end of the range changes nothing but still counts as taken, so it does
        // not go on to the door as a key.
        for (int i = 0; i < c.presses; ++i)
            EXPECT_TRUE(kit::take_sysop_key(t.kit, ext(c.key)));
        EXPECT_EQ(t.kit.session.time_left, c.after) << c.start << " " << c.presses;
    }
}

TEST(SysopKeys, KeyboardSwitchStatusPagesAndOtherKeys)
{
    TestKit t;
    t.connect_caller();
    t.start(60);
    EXPECT_TRUE(kit::take_sysop_key(t.kit, ext(scan::alt_k)));
    EXPECT_FALSE(t.kit.session.caller_keyboard_enabled);
    ASSERT_EQ(::write(t.caller_fd, "abc", 3), 3);
    EXPECT_EQ(t.run_until_end(1'000), -1);
    EXPECT_TRUE(t.kit.keys.empty()); // typed with the keyboard off: not the door's
    // The time of the last key equals the present time, so no idle time has built up against a
    // caller whose keyboard is off.
    EXPECT_EQ(t.kit.limits.last_key_ms, t.time.steady_ms);
    EXPECT_TRUE(kit::take_sysop_key(t.kit, ext(scan::alt_k)));
    EXPECT_TRUE(t.kit.session.caller_keyboard_enabled);

    // The page is the key's distance from F1, counted from 0: F3 gives page 2 and F9 page 8.
    EXPECT_TRUE(kit::take_sysop_key(t.kit, ext(scan::f1 + 2)));
    EXPECT_EQ(t.kit.session.status_page, 2);
    EXPECT_TRUE(kit::take_sysop_key(t.kit, ext(scan::f9)));
    EXPECT_EQ(t.kit.session.status_page, 8);

    // False means that the key is not the system operator's and is left for the door. F10 is among
    // these, as the status pages end before it.
    EXPECT_FALSE(kit::take_sysop_key(t.kit, chr('a')));
    EXPECT_FALSE(kit::take_sysop_key(t.kit, ext(scan::left)));
    EXPECT_FALSE(kit::take_sysop_key(t.kit, ext(scan::f10)));
}

// The cell of the local screen that shows `ch` first, or null.
const kit::Cell* find_cell(const kit::LocalScreen& s, std::uint8_t ch)
{
    // Taken by reference because the address is returned; it points into the screen passed in, so
    // it must not be used after that screen is gone.
    for (const auto& c : s.cells)
        if (c.ch == ch)
            return &c;
    return nullptr;
}

TEST(Chat, TenMinutesLeaveTheTimeAsItWas)
{
    LoggedKit t;
    t.connect_caller();
    t.start(30);
    EXPECT_EQ(t.run_until_end(30'000), -1);

    // The chat: the sysop types "S" every minute, the caller "Z" once, ESC after ten minutes.
    std::int64_t chat_began = t.time.steady_ms;
    std::int64_t next_key = chat_began + 60'000;
    bool caller_typed = false;
    // The call that opens the chat does not return until the chat is over, so the keys have to
    // come from this hook, which runs while the kit waits.
    t.time.on_wait = [&] {
        if (!t.kit.chat.active)
            return;
        if (!caller_typed) {
            caller_typed = ::write(t.caller_fd, "Z\r", 2) == 2;
        } else if (t.time.steady_ms >= chat_began + 600'000) {
            // Tested before the next "S", so at ten minutes ESC is sent instead of a tenth letter.
            // The letters at 60 to 540 seconds make the nine counted below.
            kit::take_sysop_key(t.kit, chr(27));
        } else if (t.time.steady_ms >= next_key) {
            kit::take_sysop_key(t.kit, chr('S'));
            next_key += 60'000;
        }
    };
    EXPECT_EQ(t.ends_with([&] { EXPECT_TRUE(kit::take_sysop_key(t.kit, ext(scan::alt_c))); }), -1);
    t.time.on_wait = nullptr;
    EXPECT_FALSE(t.kit.chat.active);
    EXPECT_GE(t.time.steady_ms, chat_began + 600'000);
    EXPECT_EQ(t.kit.session.time_left, 30);
    EXPECT_TRUE(t.kit.keys.empty()); // the caller's keys went to the chat, not to the door

    std::string got = t.caller_received();
    std::size_t start = got.find(kit::chat_start_text), end = got.find(kit::chat_end_text);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // The piece begins with the kit's start text, so a capital S added to that text would change
    // the count below.
    std::string chat = got.substr(start, end - start);
    EXPECT_EQ(count_of(chat, "S"), 9);
    // The caller typed a carriage return alone; the chat sends it back as carriage return and line
    // feed.
    EXPECT_EQ(count_of(chat, "Z\r\n"), 1);
    const kit::Cell* u = find_cell(t.kit.screen, 'Z');
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->attr, 0x0F);

    std::string log = t.log();
    EXPECT_LT(log.find("Entering sysop chat mode\r\n"), log.find("Terminating sysop chat mode\r\n"));
    // The comparison above would also hold if this entry were missing, since npos is larger than
    // any position, so its presence is checked by itself.
    EXPECT_NE(log.find("Terminating sysop chat mode\r\n"), std::string::npos);

    // The minute count goes on from the end of the chat.
    EXPECT_EQ(t.run_until_end(59'000), -1);
    // The 30 seconds before the chat are not charged either: the count begins a full minute when
    // the chat ends, so 59 seconds later nothing has been taken.
    EXPECT_EQ(t.kit.session.time_left, 30);
    EXPECT_EQ(t.run_until_end(2'000), -1);
    EXPECT_EQ(t.kit.session.time_left, 29);
}

TEST(Chat, SysopColourAndAltCEnds)
{
    TestKit t;
    t.kit.config.chat_sysop_colour = 0x0E;
    t.start(30);
    t.time.on_wait = [&] {
        if (!t.kit.chat.active)
            return;
        // The screen serves as the memory between two waits: as long as no Q is on it one is
        // typed, and once it shows, Alt-C ends the chat.
        if (!find_cell(t.kit.screen, 'Q'))
            kit::take_sysop_key(t.kit, chr('Q'));
        else
            kit::take_sysop_key(t.kit, ext(scan::alt_c));
    };
    kit::take_sysop_key(t.kit, ext(scan::alt_c));
    EXPECT_FALSE(t.kit.chat.active);
    ASSERT_NE(find_cell(t.kit.screen, 'Q'), nullptr);
    EXPECT_EQ(find_cell(t.kit.screen, 'Q')->attr, 0x0E);
    EXPECT_EQ(t.kit.screen.attr, 0x07); // the colour from before the chat
}

// The chat's own messages speak for the system operator: in ChatSysopColour (bright red when
// none is set) on both screens; the door's colour comes back after the end message.
TEST(Chat, ItsOwnMessagesAreInTheSysopColour)
{
    struct Case { std::uint8_t configured, shown; bool ansi; };
    // A configured 0 stands for no choice and gives 0x0C. The last case has ANSI off, where the
    // local screen still has to show the chosen colour.
    for (const Case& c : {Case{0x0E, 0x0E, true}, Case{0, 0x0C, true}, Case{0x1B, 0x1B, false}}) {
        SCOPED_TRACE(testing::Message() << "ChatSysopColour " << int(c.configured) << (c.ansi ? " ANSI" : " plain"));
        TestKit t;
        t.connect_caller();
        t.kit.session.ansi_enabled = c.ansi;
        t.kit.config.chat_sysop_colour = c.configured;
        t.start(30);
        // The door's colour before the chat: light cyan.
        kit::send_both(t.kit, kit::encode_colour(t.kit.session, t.kit.output, 0x0B));
        t.time.on_wait = [&] {
            if (t.kit.chat.active)
                kit::take_sysop_key(t.kit, ext(scan::alt_c));
        };
        kit::take_sysop_key(t.kit, ext(scan::alt_c));
        // The hook is taken off before more is sent, so that it plays no part in what follows the
        // chat.
        t.time.on_wait = nullptr;
        ASSERT_FALSE(t.kit.chat.active);
        kit::send_both(t.kit, "after");

        // The local screen: both messages in the colour, the door's text after them in its own.
        std::string text = t.local_screen_text();
        for (std::string_view message : {"placed you in chat mode", "Chat mode ended."}) {
            std::size_t at = text.find(message);
            ASSERT_NE(at, std::string::npos) << message << "\n" << text;
            // The screen text has 81 characters a row, 80 cells and a separator, while the cells
            // are stored 80 to a row. Position 167 is row 2, column 5, and so cell 165.
            EXPECT_EQ(t.kit.screen.cells[at / 81 * 80 + at % 81].attr, c.shown) << message;
        }
        std::size_t after = text.find("after");
        ASSERT_NE(after, std::string::npos);
        // On a plain terminal the door's colour request did nothing.
        EXPECT_EQ(t.kit.screen.cells[after / 81 * 80 + after % 81].attr, c.ansi ? 0x0B : 0x07);

        // The caller's screen shows the same colours where the terminal takes colour codes.
        testing_door::PcTerminal caller;
        // All the bytes the caller got are replayed on an emulated terminal, so the colours
        // checked are those that would be seen and not particular escape sequences.
        caller.feed(t.caller_received());
        if (c.ansi) {
            // Looks row by row, so the message must not run over a line end. Rows and columns
            // count from 1 and find from 0, hence the + 1; -1 for a missing text matches no
            // colour.
            auto attr_of = [&](std::string_view message) -> int {
                for (int row = 1; row <= 25; ++row) {
                    std::string line;
                    for (int col = 1; col <= 80; ++col)
                        line += static_cast<char>(caller.char_at(row, col));
                    if (std::size_t at = line.find(message); at != std::string::npos)
                        return caller.attr_at(row, static_cast<int>(at) + 1);
                }
                return -1;
            };
            EXPECT_EQ(attr_of("placed you in chat mode"), c.shown);
            EXPECT_EQ(attr_of("Chat mode ended."), c.shown);
            EXPECT_EQ(attr_of("after"), 0x0B);
        }
    }
}

TEST(Chat, LineEditing)
{
    TestKit t;
    t.connect_caller();
    t.start(30);
    // Switched on directly, so that chat_key can be called key by key without the chat's own loop
    // running.
    t.kit.chat.active = true;
    auto typed = [&](std::string_view keys, bool sysop) {
        for (char c : keys)
            kit::chat_key(t.kit, static_cast<std::uint8_t>(c), sysop);
        return t.caller_received();
    };
    EXPECT_EQ(typed("\b", true), "");             // nothing to take back
    // Taking back a character sends three bytes: one step left, a blank over the letter, and one
    // step left again.
    EXPECT_EQ(typed("ab\b", true), "ab\b \b");
    EXPECT_EQ(typed("\r", false), "\r\n");
    EXPECT_EQ(typed("\n\x1b\x01", false), "");    // controls are not chat text
    EXPECT_EQ(typed("\x7f", false), "");          // column 0 after the new line
    std::string line(79, 'x');
    // The cursor is at column 0 here, so 79 characters fill the line and the 80th goes to a new
    // one. Characters left over from the steps above would bring the break forward.
    EXPECT_EQ(typed(line + "y", true), line + "\r\ny");
}

TEST(Chat, MinuteStandsStillWhileChatting)
{
    TestKit t;
    t.kit.session.inactivity_timeout = 0;
    t.start(5);
    kit::hold_minutes(t.kit.limits);
    EXPECT_EQ(t.run_until_end(3'600'000), -1); // an hour of chat
    EXPECT_EQ(t.kit.session.time_left, 5);
    kit::release_minutes(t.kit);
    EXPECT_EQ(t.run_until_end(3'600'000), 3);
}

class Shell : public ::testing::Test {
protected:
    TempDir dir;
    std::string saved_comspec, saved_shell;
    // These tell a variable that was not set from one that was empty, which the saved string alone
    // could not do.
    bool had_comspec = false, had_shell = false;

    void SetUp() override
    {
        // The value is copied because a later setenv may make the pointer from getenv invalid.
        if (const char* v = std::getenv("COMSPEC"))
            had_comspec = true, saved_comspec = v;
        if (const char* v = std::getenv("SHELL"))
            had_shell = true, saved_shell = v;
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so each variable is put back as it was, or
        // removed if it was not there before.
        had_comspec ? ::setenv("COMSPEC", saved_comspec.c_str(), 1) : ::unsetenv("COMSPEC");
        had_shell ? ::setenv("SHELL", saved_shell.c_str(), 1) : ::unsetenv("SHELL");
    }
};

TEST_F(Shell, ProgramsFromComspecThenShellThenBinSh)
{
    using List = std::vector<std::string>;
    ::setenv("COMSPEC", "/opt/dos/command", 1);
    ::setenv("SHELL", "/bin/zsh", 1);
    EXPECT_EQ(kit::shell_programs(), (List{"/opt/dos/command", "/bin/zsh", "/bin/sh"}));
    ::setenv("COMSPEC", "", 1);
    // An empty variable is passed over, and /bin/sh is not listed twice when SHELL already names
    // it.
    EXPECT_EQ(kit::shell_programs(), (List{"/bin/zsh", "/bin/sh"}));
    ::setenv("SHELL", "/bin/sh", 1);
    EXPECT_EQ(kit::shell_programs(), (List{"/bin/sh"}));
    ::unsetenv("COMSPEC");
    ::unsetenv("SHELL");
    EXPECT_EQ(kit::shell_programs(), (List{"/bin/sh"}));
}

TEST_F(Shell, RunsAndItsTimeIsNotCounted)
{
    std::string script = dir.file("shell.sh"), marker = dir.file("ran");
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        std::fprintf(f, "#!/bin/sh\ntouch '%s'\nsleep 0.3\n", marker.c_str());
        // Closing writes out the buffered text; before that the script could still be empty on
        // disk when it is run.
        std::fclose(f);
        ::chmod(script.c_str(), 0755);
    }
    ::setenv("COMSPEC", script.c_str(), 1);

    LoggedKit t;
    t.connect_caller();
    // The fake clock would stand still while the shell runs. The real one is put in before start,
    // so that the marks set there and the later readings come from the same clock.
    t.kit.clock.steady_ms = kit::platform::system_clock().steady_ms; // the shell takes real time
    t.start(60);
    std::int64_t mark_before = t.kit.limits.minute_mark_ms;
    EXPECT_TRUE(kit::take_sysop_key(t.kit, ext(scan::alt_j)));
    EXPECT_TRUE(std::filesystem::exists(marker));
    // The minute mark is moved on by at least the 0.3 seconds the script sleeps, so the shell's
    // time is not charged.
    EXPECT_GE(t.kit.limits.minute_mark_ms - mark_before, 300);
    // The first mark lies a minute after the start, so taking 60000 off gives the start. The last
    // key has to be at least 300 ms later, which means the shell's time does not count as idle.
    EXPECT_GE(t.kit.limits.last_key_ms, mark_before - 60'000 + 300);

    std::string got = t.caller_received();
    EXPECT_LT(got.find(kit::shell_before_text), got.find(kit::shell_after_text));
    EXPECT_NE(got.find(kit::shell_after_text), std::string::npos);
    std::string log = t.log();
    EXPECT_LT(log.find("Invoking operating system shell\r\n"), log.find("Returning from operating system shell\r\n"));
    EXPECT_NE(log.find("Returning from operating system shell\r\n"), std::string::npos);
}

// COMSPEC as a DOS-era BBS environment leaves it: not a program here. SHELL runs instead.
TEST_F(Shell, UnusableComspecFallsBackToShell)
{
    std::string script = dir.file("shell.sh"), marker = dir.file("ran");
    dir.write("shell.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
    ::chmod(script.c_str(), 0755);
    for (const char* comspec : {"C:\\COMMAND.COM", "/no/such/command.com"}) {
        SCOPED_TRACE(comspec);
        // The marker of the round before would otherwise let this round pass without a shell
        // having run.
        std::filesystem::remove(marker);
        ::setenv("COMSPEC", comspec, 1);
        ::setenv("SHELL", script.c_str(), 1);
        LoggedKit t;
        t.connect_caller();
        t.start(60);
        EXPECT_TRUE(kit::take_sysop_key(t.kit, ext(scan::alt_j)));
        EXPECT_TRUE(std::filesystem::exists(marker));
        EXPECT_EQ(t.local_screen_text().find("No shell could be started"), std::string::npos);
    }
}

TEST_F(Shell, WhenNoShellStartsTheLocalScreenSaysSo)
{
    LoggedKit t;
    t.connect_caller();
    t.start(60);
    // The list is handed over directly because the usual one ends in /bin/sh, which would start. A
    // path that does not exist and a directory are two ways for a start to fail.
    kit::run_shell_with(t.kit, {"/no/such/shell", dir.path /* a directory */});
    EXPECT_NE(t.local_screen_text().find("No shell could be started"), std::string::npos) << t.local_screen_text();
    std::string got = t.caller_received();
    EXPECT_EQ(got.find("No shell"), std::string::npos) << "the caller is told nothing of it";
    EXPECT_NE(got.find(kit::shell_after_text), std::string::npos);
    EXPECT_TRUE(t.kit.limits.running) << "the session goes on";
}

TEST(NextCheck, NeverMoreThanASecondAndHitsTheLimitsExactly)
{
    TestKit t;
    t.start(60);
    // The minute mark is 60 seconds away, but the wait is cut to one second.
    EXPECT_EQ(kit::next_check_due_ms(t.kit), 1000);
    t.time.steady_ms = t.start_ms + 59'700;
    EXPECT_EQ(kit::next_check_due_ms(t.kit), 300);
    t.kit.limits.last_key_ms = t.time.steady_ms - 189'800; // warning due 190.001 s after the key
    // The nearest limit wins: the inactivity warning is due in 190001 - 189800 = 201 ms, before
    // the minute mark in 300 ms.
    EXPECT_EQ(kit::next_check_due_ms(t.kit), 201);
}

} // namespace
