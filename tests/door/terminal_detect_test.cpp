// Terminal detection: the two queries with their exact bytes, the 660 ms windows that end when
// the reply is seen, the three-character window without regard to case, nothing left as keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/kit/kit_state.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/start/start.hpp"
#include "kit_fixture.hpp"

namespace {

const std::string ansi_query = "\x1b[6n\r    \r";
const std::string rip_query = "\r\x1b[!\r   \r";

struct Case {
    const char* what;
    const char* ansi_reply;  // nullptr: the terminal stays silent
    const char* rip_reply;
    bool ansi, rip;
};

const Case cases[] = {
    {"cursor report only", "\x1b[12;40R", nullptr, true, false},
    {"ANSI and RIP", "\x1b[1;1R", "RIPSCRIP015400", true, true},
    {"RIP in lower case", nullptr, "ripScrip015400", false, true},
    {"reply inside noise", "ab\x1b[3;3R", "xxRIPSCRIP", true, true},
    {"broken RIP reply", "\x1b[1;1R", "RIxP", true, false},
    {"ESC without bracket", "\x1b]1;1R", "RIP\0", false, true},
    {"silent terminal", nullptr, nullptr, false, false},
};

TEST(TerminalDetection, RepliesTable)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_door::KitOnPty k;
        if (c.ansi_reply)
            k.script.push_back({ansi_query, c.ansi_reply});
        else
            k.script.push_back({ansi_query, ""});
        if (c.rip_reply)
            k.script.push_back({rip_query, c.rip_reply});
        kit::detect_terminal(k.kit);
        EXPECT_EQ(k.kit.session.ansi_enabled, c.ansi);
        EXPECT_EQ(k.kit.session.rip_enabled, c.rip);
        EXPECT_EQ(k.received(), ansi_query + rip_query); // both sent once, in this order
        // Nothing of any reply reaches the door as keys.
        kit::pump_input(k.kit, 0);
        EXPECT_TRUE(k.kit.keys.empty());
    }
}

TEST(TerminalDetection, SilentTerminalTakesTwoWindows)
{
    testing_door::KitOnPty k;
    kit::detect_terminal(k.kit);
    EXPECT_GE(k.now, 1320);
    EXPECT_LT(k.now, 1320 + 1000);
}

TEST(TerminalDetection, WindowEndsWhenTheReplyIsSeen)
{
    testing_door::KitOnPty k;
    k.script = {{ansi_query, "\x1b[1;1R"}, {rip_query, "RIPSCRIP015400"}};
    kit::detect_terminal(k.kit);
    EXPECT_TRUE(k.kit.session.rip_enabled);
    EXPECT_LT(k.now, 660); // neither window ran to its end
}

TEST(TerminalDetection, TheTailOfASlowReplyIsNotTakenAsKeys)
{
    // 2400 bits per second: a character every 4 ms; the window has matched on "RIP" already.
    testing_door::KitOnPty k;
    k.kit.session.line_speed = 2400;
    k.kit.session.ansi_enabled = true;
    k.script = {{rip_query, "RIP"}};
    std::string tail = "SCRIP015400";
    for (std::size_t i = 0; i < tail.size(); ++i)
        k.timed.push_back({static_cast<std::int64_t>(4 * (i + 1)), tail.substr(i, 1)});
    kit::detect_terminal(k.kit);
    EXPECT_TRUE(k.kit.session.rip_enabled);
    EXPECT_EQ(k.timed_sent, tail.size());
    kit::pump_input(k.kit, 100);
    EXPECT_TRUE(k.kit.keys.empty());
    EXPECT_LT(k.now, 660); // still well inside the window's time
}

// Replies that come in pieces, as a BBS's pty or a slow line hands them over: the whole reply is
// taken by the detection, however it is split, and none of it is left as keys.
TEST(TerminalDetection, RepliesSplitBetweenReadsAreTakenWhole)
{
    struct Split {
        const char* what;
        std::vector<std::string> ansi_pieces; // the first at once, the others 30 ms apart
        std::vector<std::string> rip_pieces;
        bool ansi, rip;
    };
    const Split splits[] = {
        {"RIP reply in two", {"\x1b[1;1R"}, {"RIPSCRIP", "015400"}, true, true},
        {"RIP reply in three", {"\x1b[1;1R"}, {"RIP", "SCRIP01", "5400"}, true, true},
        {"RIP reply byte by byte", {"\x1b[1;1R"}, {"R", "I", "P", "S", "C", "R", "I", "P", "0", "1", "5", "4", "0", "0"},
         true, true},
        {"cursor report in two", {"\x1b[", "24;80R"}, {}, true, false},
        {"cursor report after ESC", {"\x1b", "[24;80R"}, {}, true, false},
    };
    for (const Split& c : splits) {
        SCOPED_TRACE(c.what);
        testing_door::KitOnPty k;
        k.kit.session.line_speed = 38400;
        // Each piece after the first comes 30 ms after the one before, counted from the query.
        auto script = [&](const std::string& query, const std::vector<std::string>& pieces, std::int64_t from) {
            k.script.push_back({query, pieces.empty() ? "" : pieces[0]});
            for (std::size_t i = 1; i < pieces.size(); ++i)
                k.timed.push_back({from + 30 * static_cast<std::int64_t>(i), pieces[i]});
        };
        script(ansi_query, c.ansi_pieces, 0);
        kit::detect_terminal(k.kit);
        EXPECT_EQ(k.kit.session.ansi_enabled, c.ansi);
        kit::pump_input(k.kit, 200);
        EXPECT_TRUE(k.kit.keys.empty());

        // The RIP query on a Kit of its own, so that its pieces' times count from its start.
        testing_door::KitOnPty r;
        r.kit.session.ansi_enabled = true;
        if (!c.rip_pieces.empty()) {
            r.script.push_back({rip_query, c.rip_pieces[0]});
            for (std::size_t i = 1; i < c.rip_pieces.size(); ++i)
                r.timed.push_back({30 * static_cast<std::int64_t>(i), c.rip_pieces[i]});
        }
        kit::detect_terminal(r.kit);
        EXPECT_EQ(r.kit.session.rip_enabled, c.rip);
        EXPECT_EQ(r.timed_sent, r.timed.size());
        kit::pump_input(r.kit, 200);
        EXPECT_TRUE(r.kit.keys.empty()) << std::string(r.kit.keys.begin(), r.kit.keys.end());
    }
}

TEST(TerminalDetection, FlagsFromTheDropFileSkipTheirQuery)
{
    testing_door::KitOnPty k;
    k.kit.session.ansi_enabled = true;
    kit::detect_terminal(k.kit);
    EXPECT_EQ(k.received(), rip_query);

    testing_door::KitOnPty both;
    both.kit.session.ansi_enabled = both.kit.session.rip_enabled = true;
    kit::detect_terminal(both.kit);
    EXPECT_EQ(both.received(), "");
}

TEST(TerminalDetection, LocalSessionSendsNothing)
{
    testing_door::KitOnPty k;
    k.kit.session.line_speed = 0;
    kit::detect_terminal(k.kit);
    EXPECT_TRUE(k.kit.session.ansi_enabled);
    EXPECT_FALSE(k.kit.session.rip_enabled);
    EXPECT_EQ(k.received(), "");
}

TEST(TerminalDetection, KeysTypedBeforeTheQueryAreDiscarded)
{
    testing_door::KitOnPty k;
    k.pty.master.send("hello");
    k.script = {{ansi_query, "\x1b[1;1R"}};
    kit::detect_terminal(k.kit);
    EXPECT_TRUE(k.kit.session.ansi_enabled);
    kit::pump_input(k.kit, 0);
    EXPECT_TRUE(k.kit.keys.empty());
}

} // namespace
