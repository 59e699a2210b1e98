// The caller-key decoder: what terminals and telnet clients send for Enter, the cursor and
// function keys and ESC, split between reads in every way, and what comes out as keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/kit/input/caller_keys.hpp"

namespace {

using kit::caller_extended_key;

// Hold time handed to every expire and due call below. The literal times in the cases are picked
// around it: gaps of 20 ms must fall inside it, 500 ms well outside, and 149 and 150 sit on either
// side of a deadline.
constexpr int wait_ms = 50;
// One key stands for every recognised sequence, so these cases prove that an arrow or function key
// becomes a single key, not which one it was.
const std::string ext(1, static_cast<char>(caller_extended_key));

// Bytes arriving at a time, in virtual milliseconds.
struct Arrival {
    // Absolute time, not a gap since the previous piece, so a list must run in ascending order.
    int at_ms;
    std::string bytes;
};

// Feeds the arrivals as a reader would: each piece at its time, with what is held given once
// its time is up before the next piece, and everything given at the end.
std::string decode(const std::vector<Arrival>& arrivals, bool fold_enter = true)
{
    kit::CallerKeyDecoder d;
    std::string keys;
    for (const Arrival& a : arrivals) {
        // Expiring before feeding is what separates a typed bracket from a sequence: with ESC at 0
        // and "[" at 500, the ESC is given here, and "[" then arrives at a decoder holding
        // nothing.
        kit::caller_keys_expire(d, a.at_ms, wait_ms, keys);
        for (char c : a.bytes)
            kit::caller_keys_feed(d, static_cast<std::uint8_t>(c), a.at_ms, fold_enter, keys);
    }
    // Far past any arrival, so an unfinished "\x1b[" is still given, as one extended key.
    kit::caller_keys_expire(d, 1'000'000, wait_ms, keys);
    return keys;
}

struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
    std::string keys;
};

TEST(CallerKeys, EnterCursorKeysAndEsc)
{
    using namespace std::string_literals;
    const std::vector<Case> cases = {
        {"Enter as CR", {{0, "\r"}}, "\r"},
        {"Enter as CR LF", {{0, "\r\n"}}, "\r"},
        {"Enter as CR NUL", {{0, "\r\0"s}}, "\r"},
        {"CR LF split between reads", {{0, "\r"}, {5, "\n"}}, "\r"},
        {"LF typed long after an Enter", {{0, "\r"}, {5000, "\n"}}, "\r\n"},
        {"NUL long after an Enter", {{0, "\r"}, {5000, "\0"s}}, "\r\0"s},
        {"two Enters as CR LF", {{0, "\r\n\r\n"}}, "\r\r"},
        {"LF on its own is a key", {{0, "a\n"}}, "a\n"},
        {"CR CR LF", {{0, "\r\r\n"}}, "\r\r"},
        {"NUL on its own is a key", {{0, "\0x"s}}, "\0x"s},
        {"Down arrow", {{0, "\x1b[B"}}, ext},
        {"Up arrow, application mode", {{0, "\x1bOA"}}, ext},
        {"arrow with a modifier", {{0, "\x1b[1;5C"}}, ext},
        {"Page Down", {{0, "\x1b[6~"}}, ext},
        {"F1 of the Linux console", {{0, "\x1b[[A"}}, ext},
        {"F1 of xterm", {{0, "\x1bOP"}}, ext},
        {"F12", {{0, "\x1b[24~"}}, ext},
        {"three arrows in one read", {{0, "\x1b[A\x1b[B\x1b[C"}}, ext + ext + ext},
        {"arrow split after ESC", {{0, "\x1b"}, {20, "[B"}}, ext},
        {"arrow split in every byte", {{0, "\x1b"}, {20, "["}, {40, "B"}}, ext},
        {"arrow then a key", {{0, "\x1b[Bx"}}, ext + "x"},
        {"lone ESC", {{0, "\x1b"}}, "\x1b"},
        {"Alt+j: ESC then a letter at once", {{0, "\x1bj"}}, ext},
        {"Alt+j split, the letter in time", {{0, "\x1b"}, {20, "j"}}, ext},
        {"ESC, and a letter typed long after", {{0, "\x1b"}, {500, "j"}}, "\x1bj"},
        {"Alt+x then Alt+y", {{0, "\x1bx\x1by"}}, ext + ext},
        {"Alt with an 8-bit character", {{0, "\x1b\x84"}}, ext},
        {"ESC ESC", {{0, "\x1b\x1b"}}, "\x1b\x1b"},
        {"ESC, and a bracket typed long after", {{0, "\x1b"}, {500, "["}}, "\x1b["},
        {"ESC then Enter", {{0, "\x1b\r\n"}}, "\x1b\r"},
        {"unfinished sequence", {{0, "\x1b["}}, ext},
        {"sequence broken off by a control", {{0, "\x1b[1\r"}}, ext + "\r"},
        {"sequence broken off by ESC", {{0, "\x1b[\x1b[A"}}, ext + ext},
        {"overlong sequence", {{0, "\x1b[" + std::string(40, '1') + "A"}},
         ext + std::string(40 - (kit::caller_sequence_max - 2), '1') + "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.arrivals), c.keys);
    }
}

// Reports and markers that terminals send unasked or late: no key, however they are split
// within the time a sequence may take, and the keys around them stay as they are.
TEST(CallerKeys, ReportsAndMarkersAreNoKeys)
{
    const std::vector<Case> cases = {
        {"X10 mouse report", {{0, "\x1b[M !!"}}, ""},
        {"X10 mouse report with bytes that look like ESC and CR", {{0, "\x1b[M\x1b\r\xff"}}, ""},
        {"X10 mouse report between keys", {{0, "a\x1b[M #3b"}}, "ab"},
        {"X10 mouse report split", {{0, "\x1b[M"}, {20, " "}, {40, "!!"}}, ""},
        {"X10 mouse report cut short", {{0, "\x1b[M "}, {500, "x"}}, "x"},
        {"SGR mouse press and release", {{0, "\x1b[<0;10;5M\x1b[<0;10;5m"}}, ""},
        {"SGR mouse split", {{0, "\x1b[<64;1"}, {30, "20;40M"}}, ""},
        {"urxvt mouse report", {{0, "\x1b[32;10;5M"}}, ""},
        {"bracketed paste around pasted text", {{0, "\x1b[200~hi\x1b[201~"}}, "hi"},
        {"cursor-position report unasked", {{0, "\x1b[24;80R"}}, ""},
        {"cursor-position report split", {{0, "\x1b[2"}, {30, "4;80R"}}, ""},
        {"cursor-position report then Enter", {{0, "\x1b[1;1R\r\n"}}, "\r"},
        {"F3 of xterm is still a key", {{0, "\x1bOR"}}, ext},
        {"keypad Enter is still a key", {{0, "\x1bOM"}}, ext},
        {"Insert is still a key", {{0, "\x1b[2~"}}, ext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.arrivals), c.keys);
    }
}

TEST(CallerKeys, WithoutFoldingLfAndNulAfterCrAreKeys)
{
    using namespace std::string_literals;
    // With folding on, the same four bytes would give "\r\r".
    EXPECT_EQ(decode({{0, "\r\n\r\0"s}}, false), "\r\n\r\0"s);
}

TEST(CallerKeys, LoneEscIsGivenWhenItsTimeIsUpAndNotBefore)
{
    kit::CallerKeyDecoder d;
    std::string keys;
    // -1 means nothing is held, so there is no deadline to wait for.
    EXPECT_EQ(kit::caller_keys_due_ms(d, 0, wait_ms), -1);
    kit::caller_keys_feed(d, 27, 100, true, keys);
    EXPECT_EQ(keys, "");
    EXPECT_EQ(kit::caller_keys_due_ms(d, 100, wait_ms), wait_ms);
    EXPECT_EQ(kit::caller_keys_due_ms(d, 130, wait_ms), wait_ms - 30);
    kit::caller_keys_expire(d, 149, wait_ms, keys);
    EXPECT_EQ(keys, "");
    // The ESC came at 100, so its 50 ms are up at exactly 150; the limit itself counts as expired.
    kit::caller_keys_expire(d, 150, wait_ms, keys);
    EXPECT_EQ(keys, "\x1b");
    EXPECT_EQ(kit::caller_keys_due_ms(d, 150, wait_ms), -1);
}

TEST(CallerKeys, ResetForgetsWhatIsHeld)
{
    kit::CallerKeyDecoder d;
    std::string keys;
    // Leaves two things to forget: the CR, already given as a key but still able to swallow an LF,
    // and the held "\x1b[".
    for (char c : std::string("\r\x1b["))
        kit::caller_keys_feed(d, static_cast<std::uint8_t>(c), 0, true, keys);
    kit::caller_keys_reset(d);
    kit::caller_keys_feed(d, '\n', 0, true, keys);
    kit::caller_keys_expire(d, 1000, wait_ms, keys);
    // The LF counts as a key because the CR is forgotten, and no extended key follows because the
    // sequence is gone.
    EXPECT_EQ(keys, "\r\n");
}

TEST(CallerKeys, WaitGrowsOnSlowLines)
{
    // A speed of 0 gets the same wait as a fast line. At 300 baud one byte takes about 33 ms, so
    // 50 ms would barely cover the next one.
    EXPECT_EQ(kit::caller_sequence_wait_ms(0), 50);
    EXPECT_EQ(kit::caller_sequence_wait_ms(38400), 50);
    EXPECT_EQ(kit::caller_sequence_wait_ms(300), 100);
}

TEST(CallerKeys, EveryByteAfterEscGivesKeysAndNothingStaysHeld)
{
    // Whatever follows ESC, the decoder gives keys (none for a report) and comes back to its
    // resting state.
    for (int b = 0; b < 256; ++b) {
        for (const char* intro : {"\x1b", "\x1b[", "\x1bO", "\x1b[1;"}) {
            kit::CallerKeyDecoder d;
            std::string keys;
            for (const char* p = intro; *p; ++p)
                kit::caller_keys_feed(d, static_cast<std::uint8_t>(*p), 0, true, keys);
            kit::caller_keys_feed(d, static_cast<std::uint8_t>(b), 0, true, keys);
            kit::caller_keys_expire(d, 1000, wait_ms, keys);
            EXPECT_TRUE(d.held.empty());
            // Only a report (a mouse report begun, a cursor-position report) gives no key.
            const bool csi = intro[1] == '[';
            const bool report = csi && (b == 'M' || b == 'R');
            EXPECT_EQ(keys.empty(), report) << testing::PrintToString(intro) << " " << b;
            EXPECT_LE(keys.size(), 3u);
        }
    }
}

} // namespace
