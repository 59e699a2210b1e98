// Cursor and colour bytes for AVATAR, ANSI and plain terminals, and the in-line colour codes.
#include <gtest/gtest.h>

#include "door/kit/screen/caller_codes.hpp"
#include "door/kit/screen/local_screen.hpp"
#include "door/kit/screen/output.hpp"
#include "door/kit/session.hpp"
#include "support/vterm_screen.hpp"

namespace {

kit::Session terminal(bool ansi, bool avatar)
{
    kit::Session s;
    s.ansi_enabled = ansi;
    s.avatar_enabled = avatar;
    return s;
}

TEST(Cursor, BytesPerTerminal)
{
    struct Case { bool ansi, avatar; int row, col; std::string want; };
    const Case cases[] = {
        {true, false, 2, 4, "\x1b[2;4H"},
        {true, false, 19, 70, "\x1b[19;70H"},
        {false, true, 19, 43, std::string("\x16\x08\x13\x2b", 4)},
        {true, true, 1, 1, std::string("\x16\x08\x01\x01", 4)}, // AVATAR wins over ANSI
        {false, false, 2, 4, ""},                                // plain: nothing at all
        {true, false, 0, 4, ""},                                 // below 1: refused
        {false, true, 5, 0, ""},
    };
    for (const Case& c : cases) {
        kit::Session s = terminal(c.ansi, c.avatar);
        EXPECT_EQ(kit::encode_cursor(s, c.row, c.col), c.want) << c.row << "," << c.col;
    }
}

TEST(Colour, AvatarSendsTheAttributeByte)
{
    kit::Session s = terminal(false, true);
    kit::OutputState out;
    EXPECT_EQ(kit::encode_colour(s, out, kit::make_attr(14, 0)), std::string("\x16\x01\x0e", 3));
    EXPECT_EQ(kit::encode_colour(s, out, kit::make_attr(11, 1)), std::string("\x16\x01\x1b", 3));
}

// A flashing colour (only the in-line codes can ask for one): ^V^A leaves blinking off, so ^V^B
// follows, and the local screen ends up flashing as the caller's does.
TEST(Colour, AvatarBlinkIsTurnedOnByItsOwnCommand)
{
    kit::Session s = terminal(false, true);
    kit::OutputState out;
    const std::string bytes = kit::encode_text(s, out, "`flashing white on red`x");
    EXPECT_EQ(bytes, std::string("\x16\x01\xc7\x16\x02x", 6));
    kit::LocalScreen screen;
    kit::screen_init(screen);
    screen.avatar = kit::caller_speaks_avatar(s);
    kit::screen_feed(screen, bytes);
    EXPECT_EQ(screen.attr, out.attr);
    EXPECT_EQ(kit::cell_at(screen, 0, 0).attr, 0xC7);
}

TEST(Colour, PlainTerminalGetsNothing)
{
    kit::Session s = terminal(false, false);
    kit::OutputState out;
    EXPECT_EQ(kit::encode_colour(s, out, 0x0E), "");
    EXPECT_EQ(kit::encode_text(s, out, "a`bright red`b"), "ab");
}

// A run of colour requests from one state: each step's bytes, only what changed.
TEST(Colour, AnsiSendsOnlyWhatChanged)
{
    kit::Session s = terminal(true, false);
    kit::OutputState out;
    struct Step { std::uint8_t attr; const char* want; };
    const Step steps[] = {
        {0x0E, "\x1b[0;1;33;40m"}, // first request: everything, from a reset
        {0x0E, ""},             // unchanged: nothing
        {0x0B, "\x1b[36m"},     // still bright: only the foreground
        {0x1B, "\x1b[44m"},     // only the background
        {0x13, "\x1b[0;36;44m"},// bright off: reset, then both colours
        {0x93, "\x1b[5m"},      // blink on
        {0x07, "\x1b[0;37;40m"}, // blink off: grey on black named, not the terminal's default
        {0x0F, "\x1b[1m"},      // bright white is bold grey
        {0x00, "\x1b[0;30;40m"},
        {0x70, "\x1b[47m"},
    };
    for (const Step& st : steps)
        EXPECT_EQ(kit::encode_colour(s, out, st.attr), st.want) << std::hex << int(st.attr);
}

// Every pair of attributes, checked against an independent terminal emulator: after the bytes
// the emulator's pen must be the attribute asked for.
TEST(Colour, AnsiMatchesAnEmulatorForEveryChange)
{
    kit::Session s = terminal(true, false);
    for (int from = 0; from < 256; from += 7) {
        for (int to = 0; to < 256; to += 5) {
            testing_door::EmulatedTerminal vt(false);
            kit::OutputState out;
            std::string bytes = kit::encode_colour(s, out, static_cast<std::uint8_t>(from)) + "x";
            bytes += kit::encode_colour(s, out, static_cast<std::uint8_t>(to)) + "y";
            vt.feed(bytes);
            ASSERT_EQ(vt.attr_at(1, 1), from) << from << "->" << to << " " << testing::PrintToString(bytes);
            ASSERT_EQ(vt.attr_at(1, 2), to) << from << "->" << to;
            // Black is black and grey is grey, whatever the terminal's own default colours.
            ASSERT_FALSE(vt.default_colour_at(1, 1) || vt.default_colour_at(1, 2))
                << from << "->" << to << " " << testing::PrintToString(bytes);
        }
    }
}

TEST(InlineColours, CodesAreAppliedAndNotShown)
{
    kit::Session s = terminal(true, false);
    struct Case { const char* text; std::string want; };
    const Case cases[] = {
        {"no codes at all", "no codes at all"},
        {"100% %s %d", "100% %s %d"},
        {"`bright red`Alarm", "\x1b[0;1;31;40mAlarm"},
        {"a`yellow on blue`b", "a\x1b[0;33;44mb"},
        {"x`flashing red", "x\x1b[0;5;31;40m"},     // to the end of the text
        {"``plain", "\x1b[0;37;40mplain"},        // no colour word: 0x07
    };
    for (const Case& c : cases) {
        kit::OutputState out;
        EXPECT_EQ(kit::encode_text(s, out, c.text), c.want) << c.text;
    }
}

TEST(InlineColours, SwitchedOffTheTextGoesAsItIs)
{
    kit::Session s = terminal(true, false);
    kit::OutputState out;
    out.inline_colours = false;
    EXPECT_EQ(kit::encode_text(s, out, "`red`x"), "`red`x");
}

} // namespace
