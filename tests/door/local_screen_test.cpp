// The local screen model: its ANSI and AVATAR interpreter (tables of bytes and the cells and
// cursor they give), chunk boundaries, malformed input, the status line, boxes and regions.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door/kit/screen/caller_codes.hpp"
#include "door/kit/screen/local_screen.hpp"
#include "door/kit/session.hpp"
#include "door/kit/screen/status_line.hpp"

namespace {

using kit::LocalScreen;

// A run of cells expected at a 1-based position; attr -1 leaves the attribute unchecked.
struct Expect {
    int row, col;
    std::string text;
    int attr = -1;
};

struct Case {
    const char* name;
    std::string input;
    std::vector<Expect> cells;
    int cursor_row, cursor_col; // 1-based
};

// avatar: the screen of an AVATAR caller, which takes ^L, ^V and ^Y as commands.
LocalScreen fresh(bool avatar = false)
{
    LocalScreen s;
    kit::screen_init(s);
    s.avatar = avatar;
    return s;
}

void check_case(const LocalScreen& s, const Case& c)
{
    for (const Expect& e : c.cells) {
        for (std::size_t i = 0; i < e.text.size(); ++i) {
            const kit::Cell& cell = kit::cell_at(s, e.row - 1, e.col - 1 + static_cast<int>(i));
            EXPECT_EQ(cell.ch, static_cast<std::uint8_t>(e.text[i]))
                << c.name << ": cell (" << e.row << "," << e.col + i << ")\n" << kit::screen_dump(s);
            if (e.attr >= 0) {
                EXPECT_EQ(cell.attr, e.attr)
                    << c.name << ": attribute at (" << e.row << "," << e.col + i << ")";
            }
        }
    }
    EXPECT_EQ(s.row + 1, c.cursor_row) << c.name << ": cursor row";
    EXPECT_EQ(s.col + 1, c.cursor_col) << c.name << ": cursor column";
}

void run_cases(const std::vector<Case>& cases, bool avatar = false)
{
    for (const Case& c : cases) {
        LocalScreen s = fresh(avatar);
        kit::screen_feed(s, c.input);
        check_case(s, c);
    }
}

const std::string esc = "\x1b";
const std::string csi = "\x1b[";

TEST(AnsiInterpreter, CursorMovesWithDefaultsAndClamping)
{
    run_cases({
        {"plain text", "Hello", {{1, 1, "Hello", 0x07}}, 1, 6},
        {"CUP", csi + "5;10HX", {{5, 10, "X"}}, 5, 11},
        {"CUP f", csi + "7;3fX", {{7, 3, "X"}}, 7, 4},
        {"CUP home", "abc" + csi + "HX", {{1, 1, "Xbc"}}, 1, 2},
        {"CUP empty row", csi + ";5HX", {{1, 5, "X"}}, 1, 6},
        {"CUP row only", csi + "5HX", {{5, 1, "X"}}, 5, 2},
        {"CUP zeros", csi + "0;0HX", {{1, 1, "X"}}, 1, 2},
        {"CUP clamped", csi + "99;99H", {}, 25, 80},
        {"CUU", csi + "10;10H" + csi + "3A", {}, 7, 10},
        {"CUD", csi + "10;10H" + csi + "2B", {}, 12, 10},
        {"CUF default", csi + "10;10H" + csi + "C", {}, 10, 11},
        {"CUB zero is one", csi + "10;10H" + csi + "0D", {}, 10, 9},
        {"CUU clamped", csi + "5;5H" + csi + "50A", {}, 1, 5},
        {"CUD clamped to the last row", csi + "5;5H" + csi + "50B", {}, 25, 5},
        {"CUF clamped", csi + "200C", {}, 1, 80},
        {"CUB clamped", csi + "1;5H" + csi + "9D", {}, 1, 1},
        {"save and restore", csi + "5;5H" + csi + "s" + csi + "10;10H" + csi + "uX", {{5, 5, "X"}}, 5, 6},
    });
}

TEST(AnsiInterpreter, Erasing)
{
    run_cases({
        {"2J clears and homes", "ABC" + csi + "5;5HDEF" + csi + "2JX",
         {{1, 1, "X  "}, {5, 5, "   "}}, 1, 2},
        {"J from cursor", csi + "2;1HLINE2" + csi + "1;1HLINE1" + csi + "1;3H" + csi + "J",
         {{1, 1, "LI   "}, {2, 1, "     "}}, 1, 3},
        {"1J to cursor", csi + "2;1HLINE2" + csi + "1;1HLINE1" + csi + "2;3H" + csi + "1J",
         {{1, 1, "     "}, {2, 1, "   E2"}}, 2, 3},
        {"K to end", "ABCDEF" + csi + "1;3H" + csi + "K", {{1, 1, "AB    "}}, 1, 3},
        {"1K to start", "ABCDEF" + csi + "1;3H" + csi + "1K", {{1, 1, "   DEF"}}, 1, 3},
        {"2K whole line", "ABCDEF" + csi + "1;3H" + csi + "2K", {{1, 1, "      "}}, 1, 3},
        {"erase takes the current colour", csi + "44m" + csi + "2J", {{1, 1, " ", 0x17}, {25, 80, " ", 0x17}}, 1, 1},
    });
}

TEST(AnsiInterpreter, Colours)
{
    run_cases({
        {"red", csi + "31mR", {{1, 1, "R", 0x04}}, 1, 2},
        {"bold is bright", csi + "1;31mR", {{1, 1, "R", 0x0C}}, 1, 2},
        {"background", csi + "44mB", {{1, 1, "B", 0x17}}, 1, 2},
        {"blink is bit 7", csi + "5mX", {{1, 1, "X", 0x87}}, 1, 2},
        {"reset", csi + "1;5;33;44m" + csi + "0mX", {{1, 1, "X", 0x07}}, 1, 2},
        {"empty SGR resets", csi + "1;33;44mX" + csi + "mY", {{1, 1, "X", 0x1E}, {1, 2, "Y", 0x07}}, 1, 3},
        {"changes keep the rest", csi + "1;33m" + csi + "44mX", {{1, 1, "X", 0x1E}}, 1, 2},
        {"reverse", csi + "7mX", {{1, 1, "X", 0x70}}, 1, 2},
        {"reverse then colour", csi + "7m" + csi + "32mX" + csi + "27mY",
         {{1, 1, "X", 0x20}, {1, 2, "Y", 0x02}}, 1, 3},
        {"bold off", csi + "1m" + csi + "22mX", {{1, 1, "X", 0x07}}, 1, 2},
        {"blink off", csi + "5m" + csi + "25mX", {{1, 1, "X", 0x07}}, 1, 2},
        {"default colours", csi + "34;41m" + csi + "39;49mX", {{1, 1, "X", 0x07}}, 1, 2},
        {"unknown SGR values change nothing", csi + "33;4;38;2;255m" + "X", {{1, 1, "X", 0x06}}, 1, 2},
    });
}

TEST(AnsiInterpreter, AnsiColourOrderMapsToPcColours)
{
    const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i) {
        LocalScreen s = fresh();
        kit::screen_feed(s, csi + std::to_string(30 + i) + ";" + std::to_string(40 + i) + "mX");
        EXPECT_EQ(kit::cell_at(s, 0, 0).attr, pc[i] | (pc[i] << 4)) << "ANSI colour " << i;
    }
}

TEST(AnsiInterpreter, ControlsWrapAndScroll)
{
    std::string eighty(80, 'x');
    run_cases({
        {"CR", "AB\rC", {{1, 1, "CB"}}, 1, 2},
        {"LF keeps the column", "A\nB", {{1, 1, "A"}, {2, 2, "B"}}, 2, 3},
        {"BS", "ABC\bX", {{1, 1, "ABX"}}, 1, 4},
        {"BS at the edge", "\bX", {{1, 1, "X"}}, 1, 2},
        {"TAB", "A\tB", {{1, 1, "A       B"}}, 1, 10},
        {"TAB at the end stops at 80", csi + "1;79H\tX", {{1, 80, "X"}}, 2, 1},
        {"BEL ignored", "A\x07" "B", {{1, 1, "AB"}}, 1, 3},
        {"wrap after column 80", eighty + "Y", {{1, 1, eighty}, {2, 1, "Y"}}, 2, 2},
        {"the DOS console wraps at once", eighty, {}, 2, 1},
        {"LF at the bottom scrolls", csi + "25;1HLAST\n", {{24, 1, "LAST"}, {25, 1, "    "}}, 25, 5},
        {"the last cell scrolls", csi + "25;80HX", {{24, 80, "X"}}, 25, 1},
        {"control bytes are glyphs", std::string("\x01\x02\x7f\xdb", 4), {{1, 1, "\x01\x02\x7f\xdb"}}, 1, 5},
        {"NUL is a cell", std::string("A\0B", 3), {{1, 1, std::string("A\0B", 3)}}, 1, 4},
    });
}

TEST(AnsiInterpreter, SwallowedAndBrokenSequences)
{
    run_cases({
        {"cursor report request", csi + "6nA", {{1, 1, "A "}}, 1, 2},
        {"RIP query", csi + "!A", {{1, 1, "A "}}, 1, 2},
        {"RIP query with parameter", csi + "0!A", {{1, 1, "  "}}, 1, 1},
        {"private mode", csi + "?25lA", {{1, 1, "A "}}, 1, 2},
        {"private CUP ignored", csi + "?5;5HA", {{1, 1, "A "}}, 1, 2},
        {"intermediate", csi + "2 qA", {{1, 1, "A "}}, 1, 2},
        {"unknown final", csi + "1;2;3zA", {{1, 1, "A "}}, 1, 2},
        {"two-byte escape", esc + "7A", {{1, 1, "A "}}, 1, 2},
        {"escape with intermediate", esc + "(BA", {{1, 1, "A "}}, 1, 2},
        {"ESC restarts", csi + "3" + csi + "5;5HX", {{5, 5, "X"}}, 5, 6},
        {"CR breaks a sequence off", csi + "3\rX", {{1, 1, "X"}}, 1, 2},
        {"CAN cancels", csi + "5\x18X", {{1, 1, "X"}}, 1, 2},
        {"high byte after ESC", esc + "\xc9", {{1, 1, "\xc9"}}, 1, 2},
        {"high byte in CSI", csi + "5\xc9", {{1, 1, "\xc9"}}, 1, 2},
    });
}

TEST(AvatarInterpreter, Commands)
{
    const std::string v = "\x16";
    auto b = [](std::initializer_list<int> bytes) {
        std::string out;
        for (int x : bytes)
            out += static_cast<char>(x);
        return out;
    };
    run_cases({
        {"^L clears with attribute 3 and homes", "ABC" + csi + "5;5H\x0cX", {{1, 1, "X  ", 0x03}}, 1, 2},
        {"^V^A", v + b({1, 0x1E}) + "A", {{1, 1, "A", 0x1E}}, 1, 2},
        {"^V^A without blink", v + b({1, 0x9E}) + "A", {{1, 1, "A", 0x1E}}, 1, 2},
        {"^V^B blink", v + b({1, 0x1E}) + v + b({2}) + "A", {{1, 1, "A", 0x9E}}, 1, 2},
        {"^V^H", v + b({8, 5, 10}) + "X", {{5, 10, "X"}}, 5, 11},
        {"^V^H zero", v + b({8, 0, 0}) + "X", {{1, 1, "X"}}, 1, 2},
        {"^V^H clamped", v + b({8, 200, 200}), {}, 25, 80},
        {"^V^C ^V^F", v + b({8, 5, 5}) + v + b({3}) + v + b({6}) + "X", {{4, 6, "X"}}, 4, 7},
        {"^V^D ^V^E", v + b({8, 5, 5}) + v + b({4}) + v + b({5}) + "X", {{6, 4, "X"}}, 6, 5},
        {"^V^C at the top", v + b({3}), {}, 1, 1},
        {"^V^G", "ABCDEF" + v + b({8, 1, 3}) + v + b({7}), {{1, 1, "AB    "}}, 1, 3},
        {"^Y repeat", "\x19-\x05", {{1, 1, "----- "}}, 1, 6},
        {"^Y zero times", std::string("\x19X\x00", 3) + "A", {{1, 1, "A"}}, 1, 2},
        {"^Y repeats a control byte as what it does", "\x19\n\x03" "A", {{4, 1, "A"}}, 4, 2},
        {"^Y of ESC is a glyph", "\x19\x1b\x02" "A", {{1, 1, "\x1b\x1b" "A"}}, 1, 4},
        {"^V^I insert", "ABC" + v + b({8, 1, 1}) + v + b({9}) + "XY", {{1, 1, "XYABC"}}, 1, 3},
        {"insert ends with the next command", "ABC" + v + b({8, 1, 1}) + v + b({9}) + "X" + v + b({6}) + "Y",
         {{1, 1, "XAYC"}}, 1, 4},
        {"insert survives ^Y", "ABC" + v + b({8, 1, 1}) + v + b({9}) + "\x19-\x02", {{1, 1, "--ABC"}}, 1, 3},
        {"^V^N", "ABCD" + v + b({8, 1, 2}) + v + b({14}), {{1, 1, "ACD "}}, 1, 2},
        {"^V^J scroll area up", "1\r\n2\r\n3" + v + b({10, 1, 1, 1, 3, 80}), {{1, 1, "2"}, {2, 1, "3"}, {3, 1, " "}}, 3, 2},
        {"^V^K scroll area down", "1\r\n2\r\n3" + v + b({11, 1, 1, 1, 3, 80}), {{1, 1, " "}, {2, 1, "1"}, {3, 1, "2"}}, 3, 2},
        {"^V^J part of a line", "ABCD\r\nEFGH" + v + b({10, 1, 1, 2, 2, 3}), {{1, 1, "AFGD"}, {2, 1, "E  H"}}, 2, 5},
        {"^V^L clear area", "AAAA\r\nAAAA\r\nAAAA" + v + b({8, 1, 2}) + v + b({12, 0x20, 2, 2}) + "X",
         {{1, 1, "AX A"}, {1, 3, " ", 0x20}, {2, 1, "A  A"}, {3, 1, "AAAA"}}, 1, 3},
        {"^V^M fill area", v + b({13, 0x1E, '*', 2, 3}), {{1, 1, "*** ", -1}, {2, 1, "*** "}, {2, 3, "*", 0x1E}}, 1, 1},
        {"^V^Y pattern", v + b({0x19, 2, 'a', 'b', 3}), {{1, 1, "ababab "}}, 1, 7},
        {"^V^Y empty pattern", v + b({0x19, 0, 5}) + "X", {{1, 1, "X"}}, 1, 2},
        {"unknown ^V code swallowed", v + b({0x7F}) + "A", {{1, 1, "A "}}, 1, 2},
        {"arguments take ESC as a byte", v + b({8, 0x1b, 2}) + "X", {{25, 2, "X"}}, 25, 3},
    }, true);
}

// For an ANSI or plain caller the AVATAR bytes are glyphs, as the caller's PC terminal shows
// them: nothing after them is taken as an argument, repeated or swallowed.
TEST(CallerCodes, AvatarBytesAreGlyphsForOtherCallers)
{
    run_cases({
        {"^V is a glyph", "\x16" "A", {{1, 1, "\x16" "A "}}, 1, 3},
        {"^Y repeats nothing", "\x19\xdb\x05", {{1, 1, "\x19\xdb\x05 "}}, 1, 4},
        {"the escape after ^V is whole", csi + "1;33m\x16" + csi + "37mX",
         {{1, 1, "\x16", 0x0E}, {1, 2, "X", 0x0F}, {1, 3, " "}}, 1, 3},
        {"the escape after ^Y is whole", "\x19" + csi + "0;36mX", {{1, 1, "\x19X "}, {1, 2, "X", 0x03}}, 1, 3},
        {"the door's cursor move after ^V", "\x16" + csi + "21;10HF", {{1, 1, "\x16 "}, {21, 10, "F"}}, 21, 11},
        {"^V^A is no colour", "\x16\x01\x1e" "X", {{1, 1, "\x16\x01\x1e" "X", 0x07}}, 1, 5},
        {"FF clears in the current colour and homes", csi + "44mABC" + csi + "5;5H\x0cX",
         {{1, 1, "X  ", 0x17}, {5, 5, " ", 0x17}}, 1, 2},
    });
}

// The same bytes for an AVATAR caller are commands.
TEST(CallerCodes, AvatarBytesAreCommandsForAnAvatarCaller)
{
    run_cases({
        {"^V^H moves", std::string("\x16\x08\x05\x0a", 4) + "X", {{5, 10, "X"}}, 5, 11},
        {"^Y repeats", "\x19\xdb\x05", {{1, 1, "\xdb\xdb\xdb\xdb\xdb "}}, 1, 6},
        {"^L clears with attribute 3", csi + "44mABC\x0cX", {{1, 1, "X  ", 0x03}}, 1, 2},
    }, true);
}

// is_control_byte (what the channel's character conversion asks) names exactly the bytes the
// local screen acts on instead of showing them, with and without AVATAR.
TEST(CallerCodes, ControlBytesAreWhatTheScreenActsOn)
{
    for (bool avatar : {false, true})
        for (int b = 0; b < 256; ++b) {
            LocalScreen s = fresh(avatar);
            kit::screen_feed(s, std::string(1, static_cast<char>(b)));
            bool shown = kit::cell_at(s, 0, 0).ch == b && s.row == 0 && s.col == 1;
            EXPECT_EQ(kit::is_control_byte(static_cast<std::uint8_t>(b), avatar), !shown)
                << "byte " << b << (avatar ? " for an AVATAR caller" : " for an ANSI caller");
        }
}

// An AVATAR command left open at the end of .AVT bytes does not take the door's next bytes.
TEST(CallerCodes, AnOpenAvatarCommandEndsWhereAvatarIsNoLongerSpoken)
{
    LocalScreen s = fresh(true);
    kit::screen_feed(s, "AVT\x16\x08");
    s.avatar = false;
    kit::screen_feed(s, csi + "5;5HX");
    EXPECT_EQ(kit::cell_at(s, 4, 4).ch, 'X') << kit::screen_dump(s);
    EXPECT_EQ(s.parser.state, 0);
}

// Every case's bytes one after another: a long stream that exercises every state.
std::string all_kinds_of_input()
{
    std::string s = csi + "1;33;44mTitle" + csi + "5;10H" + csi + "s\x16\x01\x1e" "AV\x19-\x10" +
                    csi + "u" + csi + "K\tTab\r\n\x16\x08\x0a\x05\x16\x09Ins" + csi + "6n" +
                    csi + "!\x16\x19\x03xyz\x04" + esc + "7" + csi + "?7h" + "\x0cCleared" +
                    "\x16\x0d\x1f#\x03\x05" + csi + "0m" + std::string(170, 'w') + csi + "20;1H" +
                    "\n\n\n\n\n" + csi + "3" + "\x18" "done" + "\x16\x0a\x02\x01\x01\x17\x50" +
                    "\x16\x0c\x31\x02\x02" "\x16\x0e" + csi + "9999999999999999;2H" + csi + "2K";
    return s;
}

bool same_screen(const LocalScreen& a, const LocalScreen& b)
{
    for (std::size_t i = 0; i < a.cells.size(); ++i)
        if (a.cells[i].ch != b.cells[i].ch || a.cells[i].attr != b.cells[i].attr)
            return false;
    return a.row == b.row && a.col == b.col && a.attr == b.attr;
}

std::string read_screen(const char* name)
{
    std::ifstream in(std::string(SOURCE_DIR) + "/data/screens/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void expect_split_invariant(const std::string& input, bool avatar)
{
    LocalScreen whole = fresh(avatar);
    kit::screen_feed(whole, input);
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        LocalScreen split = fresh(avatar);
        kit::screen_feed(split, std::string_view(input).substr(0, cut));
        kit::screen_feed(split, std::string_view(input).substr(cut));
        ASSERT_TRUE(same_screen(whole, split)) << "split at byte " << cut;
    }
    LocalScreen bytewise = fresh(avatar);
    for (char c : input)
        kit::screen_feed(bytewise, std::string_view(&c, 1));
    EXPECT_TRUE(same_screen(whole, bytewise));
}

TEST(ScreenFeed, SplitAtEveryBoundaryGivesTheSameScreen)
{
    for (bool avatar : {false, true}) {
        SCOPED_TRACE(avatar ? "AVATAR caller" : "ANSI caller");
        expect_split_invariant(all_kinds_of_input(), avatar);
    }
    for (const char* name : {"ZANIBUS!.ANS", "ZANIBUS!.AVT"}) {
        SCOPED_TRACE(name);
        std::string file = read_screen(name);
        ASSERT_FALSE(file.empty());
        expect_split_invariant(file, std::string_view(name).ends_with(".AVT"));
    }
}

TEST(ScreenCursor, SetCursorIsClampedToTheCallersRows)
{
    LocalScreen s = fresh();
    kit::screen_set_cursor(s, 14, 23);
    EXPECT_EQ(s.row, 13);
    EXPECT_EQ(s.col, 22);
    kit::screen_set_cursor(s, 27, 99);
    EXPECT_EQ(s.row, 24);
    EXPECT_EQ(s.col, 79);
    kit::screen_set_cursor(s, -4, 0);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.col, 0);
}

// After any input the model must still take a plain sequence: a run of CAN bytes ends whatever
// AVATAR command may be collecting arguments, then a reset, a clear and a text.
void expect_still_answers(LocalScreen& s, const char* what)
{
    ASSERT_GE(s.row, 0) << what;
    ASSERT_LT(s.row, kit::screen_rows) << what;
    ASSERT_GE(s.col, 0) << what;
    ASSERT_LT(s.col, kit::screen_columns) << what;
    kit::screen_feed(s, std::string(300, '\x18') + csi + "0m" + csi + "2J" + csi + "HOK");
    EXPECT_EQ(kit::screen_row_text(s, 0).substr(0, 3), "OK ") << what;
    EXPECT_EQ(kit::cell_at(s, 0, 0).attr, 0x07) << what;
    EXPECT_EQ(s.row, 0) << what;
    EXPECT_EQ(s.col, 2) << what;
}

TEST(ScreenFeed, MalformedInputIsContained)
{
    std::uint32_t seed = 12345;
    auto next = [&] { seed = seed * 1103515245u + 12345u; return static_cast<char>(seed >> 16); };
    std::string random_bytes;
    for (int i = 0; i < (1 << 20); ++i)
        random_bytes += next();
    std::string many_params = csi;
    for (int i = 0; i < 1000; ++i)
        many_params += "1;";
    const std::vector<std::pair<const char*, std::string>> inputs = {
        {"80-digit parameter", csi + std::string(80, '9') + "B"},
        {"80-digit parameters everywhere", csi + std::string(80, '9') + ";" + std::string(80, '9') + "H"},
        {"a thousand parameters", many_params + "m"},
        {"megabyte of digits, unterminated", csi + std::string(1 << 20, '7')},
        {"megabyte of private bytes", csi + std::string(1 << 20, '?') + "m"},
        {"megabyte of intermediates", esc + std::string(1 << 20, ' ')},
        {"endless AVATAR commands", std::string(1 << 16, '\x16')},
        {"unfinished ^V^Y", std::string("\x16\x19\xff", 3) + std::string(100, 'a')},
        {"megabyte of broken bytes", random_bytes},
    };
    for (bool avatar : {false, true})
        for (const auto& [what, bytes] : inputs) {
            LocalScreen s = fresh(avatar);
            kit::screen_feed(s, bytes);
            expect_still_answers(s, what);
        }
}

TEST(ScreenFeed, TooManyParametersDiscardTheSequence)
{
    std::string seq = csi;
    for (int i = 0; i < kit::csi_param_max; ++i)
        seq += "1;";
    LocalScreen s = fresh();
    kit::screen_feed(s, seq + "31mX");
    EXPECT_EQ(kit::cell_at(s, 0, 0).attr, 0x07);
    EXPECT_EQ(kit::cell_at(s, 0, 0).ch, 'X');
}

kit::Session caller()
{
    kit::Session s;
    s.user_name = "John Smith";
    s.location = "Berlin";
    s.node_number = 2;
    s.time_left = 42;
    s.line_speed = 38400;
    s.ansi_enabled = true;
    s.drop_file_type = kit::DropFileType::door_sys_long;
    s.drop_file_name = "/var/bbs/node2/DOOR.SYS";
    return s;
}

std::string status_text(const LocalScreen& s)
{
    return kit::screen_row_text(s, kit::status_row) + "\n" + kit::screen_row_text(s, kit::status_row + 1);
}

TEST(StatusLine, PagesShowWhatTheyAreFor)
{
    struct PageCase {
        int page;
        kit::Session session;
        std::vector<std::string> shown;
    };
    kit::Session local = caller();
    local.line_speed = 0;
    local.avatar_enabled = true;
    local.drop_file_type = kit::DropFileType::none;
    local.drop_file_name.clear();
    kit::Session long_path = caller();
    long_path.drop_file_name = "/" + std::string(150, 'd') + "/DOOR.SYS";
    const std::vector<PageCase> cases = {
        {0, caller(), {"Caller: John Smith", "From: Berlin", "Node: 2", "Time left: 42 min",
                       "Speed: 38400", "Terminal: ANSI"}},
        {0, local, {"Speed: Local", "Terminal: AVATAR"}},
        {1, caller(), {"Alt+H Hang up", "Alt+L Lock out", "Alt+D Back to BBS", "Alt+J Shell",
                       "Alt+C Chat", "Alt+K Caller keyboard: on", "More/less time"}},
        {2, caller(), {"Terminal: ANSI", "ANSI: yes", "AVATAR: no", "RIP: no",
                       "Drop file: DOOR.SYS", "/var/bbs/node2/DOOR.SYS"}},
        {2, local, {"Drop file: none"}},
        {2, long_path, {"...", "ddd/DOOR.SYS"}},
    };
    for (const PageCase& c : cases) {
        LocalScreen s = fresh();
        kit::draw_status_line(s, c.session, c.page);
        std::string text = status_text(s);
        for (const std::string& want : c.shown)
            EXPECT_NE(text.find(want), std::string::npos) << "page " << c.page << " lacks \"" << want
                                                          << "\":\n" << text;
        EXPECT_TRUE(s.status_line);
    }
}

// The widest values a session holds: every label still stands apart from the value before it.
TEST(StatusLine, FieldsStayApartWhateverTheirWidths)
{
    kit::Session wide = caller();
    wide.user_name = std::string(kit::user_name_max, 'N');
    wide.location = std::string(kit::location_max, 'L');
    wide.node_number = kit::node_number_max;
    wide.time_left = 32767;
    wide.line_speed = 4294967295u;
    for (int page : {0, 2}) {
        LocalScreen s = fresh();
        kit::draw_status_line(s, wide, page);
        const std::string text = status_text(s);
        for (const char* label : {"From:", "Time left:", "Speed:", "Terminal:", "F2", "ANSI:",
                                  "AVATAR:", "RIP:", "Lines:", "Charset:"}) {
            std::size_t at = text.find(label);
            if (at == std::string::npos)
                continue;
            EXPECT_EQ(text[at - 1], ' ') << "page " << page << ": \"" << label << "\" runs into "
                                         << "the value before it:\n" << text;
        }
    }
    LocalScreen s = fresh();
    kit::draw_status_line(s, wide, 0);
    EXPECT_NE(status_text(s).find("Time left: 32767 min Speed: "), std::string::npos) << status_text(s);
}

TEST(StatusLine, TerminalNames)
{
    kit::Session s;
    EXPECT_EQ(kit::terminal_name(s), "ASCII");
    s.ansi_enabled = true;
    EXPECT_EQ(kit::terminal_name(s), "ANSI");
    s.avatar_enabled = true;
    EXPECT_EQ(kit::terminal_name(s), "AVATAR");
    s.rip_enabled = true;
    EXPECT_EQ(kit::terminal_name(s), "RIP");
}

TEST(StatusLine, OtherPagesRepeatAndOutOfRangeIsTheFirst)
{
    auto drawn = [](int page) {
        LocalScreen s = fresh();
        kit::draw_status_line(s, caller(), page);
        return status_text(s);
    };
    EXPECT_EQ(drawn(3), drawn(0));
    EXPECT_EQ(drawn(4), drawn(1));
    EXPECT_EQ(drawn(5), drawn(2));
    EXPECT_EQ(drawn(7), drawn(1));
    EXPECT_EQ(drawn(9), drawn(0));
    EXPECT_EQ(drawn(-1), drawn(0));
    EXPECT_NE(drawn(0), drawn(1));
}

TEST(StatusLine, PageEightRemovesIt)
{
    LocalScreen s = fresh();
    kit::draw_status_line(s, caller(), 0);
    kit::draw_status_line(s, caller(), 8);
    EXPECT_FALSE(s.status_line);
    EXPECT_EQ(status_text(s), std::string(80, ' ') + "\n" + std::string(80, ' '));
    EXPECT_EQ(kit::cell_at(s, kit::status_row, 0).attr, 0x07);
}

// The caller's rows 24 and 25 are the caller's with or without a status line, as on the caller's
// screen: art that uses them, a scroll of the whole screen, the status line drawn and taken away.
TEST(StatusLine, TheCallersLastRowsStayTheCallers)
{
    for (int page : {0, kit::status_page_none}) {
        SCOPED_TRACE(page);
        LocalScreen s = fresh();
        kit::draw_status_line(s, caller(), page);
        kit::screen_feed(s, csi + "24;1HRow 24" + csi + "25;1HRow 25" + csi + "99B");
        EXPECT_EQ(s.row, 24);
        EXPECT_EQ(kit::screen_row_text(s, 23).substr(0, 6), "Row 24");
        EXPECT_EQ(kit::screen_row_text(s, 24).substr(0, 6), "Row 25");
        kit::screen_feed(s, "\r\n");
        EXPECT_EQ(kit::screen_row_text(s, 22).substr(0, 6), "Row 24") << "the whole 25 rows scroll";
        EXPECT_EQ(kit::screen_row_text(s, 23).substr(0, 6), "Row 25");
        kit::draw_status_line(s, caller(), kit::status_page_none - page);
        EXPECT_EQ(kit::screen_row_text(s, 23).substr(0, 6), "Row 25");
        EXPECT_EQ(s.row, 24) << "the status line moves no cursor of the caller's";
    }
}

TEST(StatusLine, OutputNeverOverwritesIt)
{
    LocalScreen s = fresh(true);
    kit::draw_status_line(s, caller(), 0);
    const std::string before = status_text(s);
    std::vector<kit::Cell> cells_before(s.cells.begin() + kit::status_row * 80, s.cells.end());
    std::string flood;
    for (int i = 0; i < 100; ++i)
        flood += "line " + std::to_string(i) + " of many\r\n";
    const std::vector<std::string> outputs = {
        flood,
        csi + "44m" + csi + "2J",
        "\x0c",
        csi + "25;80HXYZ",
        csi + "99;1H" + std::string(200, '#'),
        csi + "J",
        std::string("\x16\x08\x19\x01", 4) + "row 25",
        std::string("\x16\x0d\x4f*\x19\x50", 6),
        std::string("\x16\x0c\x4f\x19\x50", 5),
        std::string("\x16\x0a\x01\x01\x01\x19\x50", 7),
        std::string("\x16\x0b\x01\x01\x01\x19\x50", 7),
        std::string("\x16\x08\x17\x01\x16\x04\x16\x04", 8) + "down",
        std::string("\x16\x09", 2) + std::string(100, 'i'),
        "\x19=\xff",
    };
    for (const std::string& out : outputs) {
        kit::screen_feed(s, out);
        ASSERT_EQ(status_text(s), before) << "after " << kit::screen_dump(s);
        std::vector<kit::Cell> now(s.cells.begin() + kit::status_row * 80, s.cells.end());
        for (std::size_t i = 0; i < now.size(); ++i)
            ASSERT_EQ(now[i].attr, cells_before[i].attr);
    }
}

TEST(StatusLine, NamesWithEscapeBytesAreOnlyCells)
{
    kit::Session session = caller();
    session.user_name = "\x1b[2J\x1b[31mEvil\x0c\x16\x08";
    LocalScreen s = fresh();
    kit::screen_feed(s, "keep me");
    kit::draw_status_line(s, session, 0);
    EXPECT_EQ(kit::screen_row_text(s, 0).substr(0, 7), "keep me");
    EXPECT_NE(kit::screen_row_text(s, kit::status_row).find("\x1b[2J\x1b[31mEvil"), std::string::npos);
    EXPECT_EQ(s.parser.state, 0);
}

TEST(Boxes, FramedBoxWithCentredTitle)
{
    LocalScreen s = fresh();
    kit::draw_box(s, 8, 10, 15, 70, 0x19, "ZANIBUSS! V1.00");
    EXPECT_EQ(kit::cell_at(s, 7, 9).ch, 0xDA);
    EXPECT_EQ(kit::cell_at(s, 7, 69).ch, 0xBF);
    EXPECT_EQ(kit::cell_at(s, 14, 9).ch, 0xC0);
    EXPECT_EQ(kit::cell_at(s, 14, 69).ch, 0xD9);
    EXPECT_EQ(kit::cell_at(s, 10, 9).ch, 0xB3);
    EXPECT_EQ(kit::cell_at(s, 14, 40).ch, 0xC4);
    std::string top = kit::screen_row_text(s, 7).substr(9, 61);
    std::size_t at = top.find(" ZANIBUSS! V1.00 ");
    ASSERT_NE(at, std::string::npos) << top;
    std::size_t left_run = at - 1, right_run = top.size() - 1 - (at + 17);
    EXPECT_LE(left_run > right_run ? left_run - right_run : right_run - left_run, 1u);
    for (int row = 8; row <= 13; ++row)
        for (int col = 10; col <= 68; ++col) {
            EXPECT_EQ(kit::cell_at(s, row, col).ch, ' ');
            EXPECT_EQ(kit::cell_at(s, row, col).attr, 0x19);
        }
}

TEST(Boxes, SaveDrawRestoreGivesTheScreenBack)
{
    LocalScreen s = fresh();
    for (int i = 0; i < 23; ++i)
        kit::screen_feed(s, csi + std::to_string(31 + i % 7) + "m" + std::string(79, 'a' + i) + "\r\n");
    kit::screen_feed(s, csi + "7;33H");
    LocalScreen before = s;
    kit::SavedRegion saved = kit::save_region(s, 8, 10, 15, 70);
    kit::draw_box(s, 8, 10, 15, 70, 0x19, "title");
    kit::screen_put_text(s, 14, 12, "Your name:", 0x19);
    s.row = 13;
    s.col = 22;
    kit::restore_region(s, saved);
    EXPECT_TRUE(same_screen(before, s));
}

TEST(Boxes, EdgesAreClipped)
{
    LocalScreen s = fresh();
    kit::draw_box(s, -3, -3, 40, 100, 0x70, std::string(200, 'T'));
    EXPECT_EQ(kit::cell_at(s, 0, 0).ch, 0xDA);
    EXPECT_EQ(kit::cell_at(s, 24, 79).ch, 0xD9);
    kit::SavedRegion r = kit::save_region(s, -5, -5, 100, 100);
    EXPECT_EQ(r.cells.size(), 80u * 25u);
    kit::SavedRegion empty = kit::save_region(s, 10, 10, 5, 5);
    EXPECT_TRUE(empty.cells.empty());
    kit::restore_region(s, empty);
    kit::screen_put_text(s, 1, 75, "0123456789", 0x07);
    EXPECT_EQ(kit::screen_row_text(s, 0).substr(74), "012345");
    kit::screen_put_text(s, 2, -2, "0123", 0x07);
    EXPECT_EQ(kit::screen_row_text(s, 1)[0], '3');
    kit::screen_put_text(s, 26, 1, "nowhere", 0x07);
    kit::screen_put_text(s, 0, 1, "nowhere", 0x07);
}

TEST(ScreenClear, WholeScreenOrTheCallersRows)
{
    LocalScreen s = fresh();
    kit::draw_status_line(s, caller(), 0);
    kit::screen_feed(s, "text");
    kit::screen_clear(s, 0x1F);
    EXPECT_EQ(kit::cell_at(s, 0, 0).ch, ' ');
    EXPECT_EQ(kit::cell_at(s, 24, 79).attr, 0x1F);
    EXPECT_NE(status_text(s).find("Caller"), std::string::npos);
    EXPECT_EQ(s.attr, 0x1F);
    kit::screen_clear(s, 0x07, true);
    EXPECT_EQ(status_text(s), std::string(80, ' ') + "\n" + std::string(80, ' '));
}

} // namespace
