// Screen files: which file each terminal gets, the RIP companion or notice, the SAUCE and Ctrl-Z cut,
// the page pause with its answers, and the caller's stop and hold keys.
#include <gtest/gtest.h>

#include <unistd.h>

#include "door/kit/kit_state.hpp"
#include "door/kit/screen/screen_file.hpp"
#include "door/kit/services/screen_pages.hpp"
#include "kit_fixture.hpp"

namespace {

// Runs the test in a door directory of its own.
struct InDoorDir : ::testing::Test {
    // Destroyed with the fixture, which happens after TearDown has moved the process back out of
    // the directory.
    testing_door::TempDir dir;
    std::string old_dir;
    // The tests pass bare names such as "ZANIBUS!" to the kit, so the working directory decides
    // which files it finds.
    void SetUp() override
    {
        char buf[4096];
        old_dir = ::getcwd(buf, sizeof buf);
        ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    }
    // The "!" uses chdir's result, since a plain cast to void does not silence GCC's warning about
    // an ignored result.
    void TearDown() override { (void)!::chdir(old_dir.c_str()); }
};

// Both ends are included and each line up to 99 is five bytes: lines(1, 5) gives 25 bytes. The
// leading zero keeps "L01" from matching inside a line such as "L10".
std::string lines(int from, int to)
{
    std::string out;
    for (int i = from; i <= to; ++i)
        out += "L" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
    return out;
}

// Searches row by row, so text that wraps from one row onto the next is not found.
bool model_shows(const kit::LocalScreen& s, std::string_view text)
{
    for (int r = 0; r < kit::screen_rows; ++r)
        if (kit::screen_row_text(s, r).find(text) != std::string::npos)
            return true;
    return false;
}

using ScreenFileChoice = InDoorDir;

TEST_F(ScreenFileChoice, EachFlagCombination)
{
    dir.write("ZANIBUS!.RIP", "rip-file");
    dir.write("ZANIBUS!.AVT", "avt-file");
    dir.write("ZANIBUS!.ANS", "ans-file");
    dir.write("ZANIBUS!.ASC", "asc-file");
    struct Case { bool rip, avatar, ansi; const char* remote; const char* local; };
    // With all files present the caller gets RIP before AVATAR, AVATAR before ANSI, and plain text
    // when no flag is set. The local screen follows the same order without RIP: rip and ansi
    // together send "rip-file" and show "ans-file".
    const Case cases[] = {
        {false, false, false, "asc-file", "asc-file"},
        {false, false, true, "ans-file", "ans-file"},
        {false, true, false, "avt-file", "avt-file"},
        {false, true, true, "avt-file", "avt-file"},
        {true, false, false, "rip-file", "asc-file"}, // the companion goes to the local screen
        {true, false, true, "rip-file", "ans-file"},
        {true, true, false, "rip-file", "avt-file"},
        {true, true, true, "rip-file", "avt-file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rip " << c.rip << " avatar " << c.avatar << " ansi " << c.ansi);
        // A new kit for each case, so received bytes and screen contents cannot carry over from
        // the case before.
        testing_door::KitOnPty k;
        k.kit.session.rip_enabled = c.rip;
        k.kit.session.avatar_enabled = c.avatar;
        k.kit.session.ansi_enabled = c.ansi;
        EXPECT_TRUE(kit::send_screen_file(k.kit, "ZANIBUS!"));
        EXPECT_EQ(k.received(), c.remote);
        EXPECT_TRUE(model_shows(k.kit.screen, c.local));
    }
}

TEST_F(ScreenFileChoice, MissingFilesFallBackAndNamesIgnoreCase)
{
    dir.write("zanibus!.asc", "plain");
    testing_door::KitOnPty k;
    k.kit.session.ansi_enabled = k.kit.session.avatar_enabled = true;
    EXPECT_TRUE(kit::send_screen_file(k.kit, "ZANIBUS!"));
    // Plain text to a caller with colours goes in grey on black, named.
    EXPECT_EQ(k.received(), "\x16\x01\x07plain");
}

TEST_F(ScreenFileChoice, NoFileSendsNothingAndSaysSo)
{
    testing_door::KitOnPty k;
    k.kit.session.ansi_enabled = true;
    kit::screen_init(k.kit.screen);
    const std::uint64_t untouched = k.kit.screen.generation;
    EXPECT_FALSE(kit::send_screen_file(k.kit, "ZANIBUS!"));
    EXPECT_EQ(k.received(), "");
    // Neither screen shows anything of it.
    EXPECT_EQ(k.kit.screen.generation, untouched);
}

TEST_F(ScreenFileChoice, RipWithoutCompanionShowsTheNotice)
{
    // With no .AVT, .ANS or .ASC file beside it, there is nothing to draw locally; the notice
    // takes the picture's place there while the caller still gets the RIP bytes unchanged.
    dir.write("ZANIBUS!.RIP", "!|RIP");
    testing_door::KitOnPty k;
    k.kit.session.rip_enabled = true;
    EXPECT_TRUE(kit::send_screen_file(k.kit, "ZANIBUS!"));
    EXPECT_EQ(k.received(), "!|RIP");
    EXPECT_TRUE(model_shows(k.kit.screen, "Sending RIP file: ZANIBUS!"));
}

TEST_F(ScreenFileChoice, EndsAtTheFirstCtrlZ)
{
    // The 27 bytes run to the end of " more". They are too few for a 128-byte record, so the cut
    // at byte 7 comes from the first Ctrl-Z alone and not from the SAUCE00 behind it.
    dir.write("ZANIBUS!.ANS", std::string("picture\x1a" "SAUCE00 title\x1a more", 27));
    testing_door::KitOnPty k;
    k.kit.session.ansi_enabled = true;
    kit::send_screen_file(k.kit, "ZANIBUS!");
    EXPECT_EQ(k.received(), "picture");
}

// A SAUCE record as art editors write it: 128 bytes at the very end, "SAUCE00", title, author,
// group, date, the picture's size, character/ANSi, 80 columns, the comment line count, a font.
std::string sauce_record(std::size_t picture_size, int comment_lines)
{
    // The offsets add up as 7 + 35 + 20 + 20 + 8 = 90 for the picture's size, 94 for the type and
    // dimensions, 104 for the comment count and 106 for the font, ending at 128. A changed width
    // anywhere would stop the record from filling the last 128 bytes.
    std::string r = "SAUCE00";
    auto field = [&r](std::string_view text, std::size_t width, char fill = ' ') {
        // Cuts long text and pads short text: "an artist" in 20 columns gets 11 fill characters.
        // The min keeps the unsigned subtraction from wrapping round when the text is longer than
        // the field.
        r += std::string(text.substr(0, width)) + std::string(width - std::min(width, text.size()), fill);
    };
    field("Arrows and Bars", 35);
    field("an artist", 20);
    field("a group", 20);
    r += "19960512";
    // Low byte first: a size of 300 (0x12C) is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        r += static_cast<char>((picture_size >> (8 * i)) & 0xFF);
    // The length is given because the bytes hold NULs; without it the string would end after the
    // 0x50.
    r += std::string("\x01\x01\x50\x00\x19\x00\x00\x00\x00\x00", 10);
    r += static_cast<char>(comment_lines);
    r += '\0';
    field("IBM VGA", 22, '\0');
    return r;
}

// "COMNT" and lines of 64 characters.
std::string comment_block(int lines)
{
    std::string b = "COMNT";
    for (int i = 0; i < lines; ++i) {
        std::string line = "comment line " + std::to_string(i + 1);
        b += line + std::string(64 - line.size(), ' ');
    }
    return b;
}

TEST(ScreenPicture, SauceAndCtrlZAreCutOff)
{
    // 0x16 and 0x19 start codes in AVATAR but are ordinary characters in this art, so with avatar
    // false they must come through as they are.
    const std::string art = "\x1b[0;1;36m\x16\x16 bars \x19\x19 arrows\r\n\x1b[0m";
    struct Case { const char* name; std::string file; bool avatar; std::string picture; };
    // In the AVATAR rows, 0x1A can be a column (^V^H), a repeated character or its count (^Y), or
    // a colour (^V^A); only one standing outside a code ends the picture, as the one after "Y"
    // does. In the row with the wrong comment count, four lines would mean a block of 261 bytes
    // where only 102 precede the record, yet the single comment line is still cut.
    const Case cases[] = {
        {"no SAUCE", art, false, art},
        {"SAUCE without Ctrl-Z", art + sauce_record(art.size(), 0), false, art},
        {"SAUCE after Ctrl-Z", art + "\x1a" + sauce_record(art.size(), 0), false, art},
        {"comments and SAUCE without Ctrl-Z", art + comment_block(2) + sauce_record(art.size(), 2), false, art},
        {"comments and SAUCE after Ctrl-Z", art + "\x1a" + comment_block(3) + sauce_record(art.size(), 3), false, art},
        {"a comment count that is wrong", art + comment_block(1) + sauce_record(art.size(), 4), false, art},
        {"a comment count with no comments", art + sauce_record(art.size(), 2), false, art},
        {"SAUCE00 that is not the last 128 bytes stays", art + "SAUCE00 in the text", false,
         art + "SAUCE00 in the text"},
        {"Ctrl-Z alone", art + "\x1a" "junk after the end", false, art},
        {"a Ctrl-Z in AVATAR arguments is no end", "\x16\x08\x05\x1a" "X\x19\x1a\x1a" "\x16\x01\x1a" "Y\x1a" "junk",
         true, "\x16\x08\x05\x1a" "X\x19\x1a\x1a" "\x16\x01\x1a" "Y"},
        {"^V^Y pattern holding a Ctrl-Z", std::string("\x16\x19\x02\x1a" "a\x1a" "Z\x1a", 8), true,
         std::string("\x16\x19\x02\x1a" "a\x1a" "Z", 7)},
        {"AVATAR file with comments and SAUCE", "\x0c\x16\x01\x1a" "AVT" + comment_block(1) + sauce_record(7, 1),
         true, "\x0c\x16\x01\x1a" "AVT"},
        {"AVATAR bytes for an ANSI file end at any Ctrl-Z", "\x16\x01\x1a" "X", false, "\x16\x01"},
        {"shorter than a record", "SAUCE00", false, "SAUCE00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::screen_picture(c.file, c.avatar), c.picture) << c.name;
}

TEST_F(ScreenFileChoice, SauceIsNeverSent)
{
    // Neither the art nor what follows it holds a Ctrl-Z, so the comments and the record must be
    // recognised by themselves.
    const std::string art = "\x1b[2J\x1b[1;34m\xdc\xdc\x16\xdb\x19\x1b[0;36m";
    dir.write("ZANIBUS!.ANS", art + comment_block(2) + sauce_record(art.size(), 2));
    testing_door::KitOnPty k;
    k.kit.session.ansi_enabled = true;
    EXPECT_TRUE(kit::send_screen_file(k.kit, "ZANIBUS!"));
    EXPECT_EQ(k.received(), art);
    EXPECT_FALSE(model_shows(k.kit.screen, "SAUCE"));
    EXPECT_FALSE(model_shows(k.kit.screen, "COMNT"));
}

// An .AVT file is AVATAR on the local screen; the door's own bytes after it follow the caller.
TEST_F(ScreenFileChoice, AvatarFileBytesAreAvatarOnTheLocalScreen)
{
    // ^L; ^V^A light red (0x0C, an argument, no clear); ^V^H row 5, column 26.
    dir.write("ZANIBUS!.AVT", std::string("\x0c\x16\x01\x0c\x16\x08\x05\x1a" "avt", 11));
    testing_door::KitOnPty k;
    k.kit.session.avatar_enabled = true;
    EXPECT_TRUE(kit::send_screen_file(k.kit, "ZANIBUS!"));
    // The clear goes as ESC[2J ESC[H, the argument as it was.
    EXPECT_EQ(k.received(), std::string("\x1b[2J\x1b[H\x16\x01\x0c\x16\x08\x05\x1a" "avt", 17));
    EXPECT_EQ(kit::cell_at(k.kit.screen, 4, 25).attr, 0x0C);
    EXPECT_EQ(kit::screen_row_text(k.kit.screen, 4).substr(25, 3), "avt");
}

TEST_F(ScreenFileChoice, ColoursAreSentAfreshAfterAFile)
{
    dir.write("ZANIBUS!.ANS", "\x1b[1;33mframe");
    testing_door::KitOnPty k;
    k.kit.session.ansi_enabled = true;
    EXPECT_EQ(kit::encode_colour(k.kit.session, k.kit.output, 0x0E), "\x1b[0;1;33;40m");
    kit::send_screen_file(k.kit, "ZANIBUS!");
    EXPECT_EQ(kit::encode_colour(k.kit.session, k.kit.output, 0x0E), "\x1b[0;1;33;40m");
}

using PagePause = InDoorDir;

// Moves on by one character after a hit, so overlapping matches would count too; the prompt cannot
// overlap itself.
std::size_t count(const std::string& s, std::string_view what)
{
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(PagePause, AnswersToTheContinuePrompt)
{
    dir.write("ZANIBUS!.ASC", lines(1, 20));
    // What the caller types at each prompt.
    struct Case { std::vector<std::string> answers; int prompts; const char* last_line; const char* absent; };
    // Twenty lines in pages of eight stop after L08 and L16, hence two prompts when the caller
    // goes on. In "xq7y" the first three keys are passed over and "y" answers the first prompt;
    // "=" then answers the second.
    const Case cases[] = {
        {{"y", "Y"}, 2, "L20", nullptr},   // a page of 8 lines each time (10 - 2)
        {{"\r", " "}, 2, "L20", nullptr},  // Enter and space go on too
        {{"n"}, 1, "L08", "L09"},          // N stops
        {{"="}, 1, "L20", nullptr},        // = turns pausing off
        {{"xq7y", "="}, 2, "L20", nullptr}, // other keys are not answers
        {{"\x03"}, 1, "L08", "L09"},       // a stop key answers no
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.answers));
        testing_door::KitOnPty k;
        k.kit.session.screen_length = 10;
        for (const std::string& a : c.answers)
            k.script.push_back({"Continue? [Y/n/=]", a});
        kit::send_screen_file(k.kit, "ZANIBUS!");
        std::string got = k.received();
        EXPECT_EQ(count(got, "Continue? [Y/n/=]"), static_cast<std::size_t>(c.prompts));
        EXPECT_NE(got.find(c.last_line), std::string::npos);
        // Null in the cases where the file is sent to its end, so no line is missing.
        if (c.absent) {
            EXPECT_EQ(got.find(c.absent), std::string::npos);
        }
        // The first prompt follows the eighth line at once; a plain terminal gets no colour.
        EXPECT_NE(got.find("L08\r\nContinue? [Y/n/=]"), std::string::npos) << got;
    }
}

TEST_F(PagePause, PromptInTheConfiguredColourAndWipedAfterwards)
{
    dir.write("ZANIBUS!.ANS", lines(1, 12));
    testing_door::KitOnPty k;
    k.kit.session.ansi_enabled = true;
    k.kit.session.screen_length = 10;
    k.kit.config.page_prompt_colour = 0x1E;
    k.script = {{"Continue?", "y"}};
    kit::send_screen_file(k.kit, "ZANIBUS!");
    std::string got = k.received();
    EXPECT_NE(got.find("\x1b[0;1;33;44mContinue? [Y/n/=]\r                 \r\x1b[0;37;40mL09"), std::string::npos)
        << testing::PrintToString(got);
}

TEST_F(PagePause, OffWhenPagePausingIsOffAndForRipFiles)
{
    dir.write("ZANIBUS!.ASC", lines(1, 30));
    dir.write("ZANIBUS!.RIP", lines(1, 30));
    // Thirty lines pass three page ends at this length, so any prompt would break the
    // byte-for-byte comparison with the file.
    for (bool rip : {false, true}) {
        testing_door::KitOnPty k;
        k.kit.session.screen_length = 10;
        k.kit.session.rip_enabled = rip;
        k.kit.session.page_pausing = rip; // pausing on for the RIP file: still no prompt
        kit::send_screen_file(k.kit, "ZANIBUS!");
        std::string got = k.received();
        EXPECT_EQ(got, lines(1, 30));
    }
}

using StopKeys = InDoorDir;

TEST_F(StopKeys, EndTheSendingEarly)
{
    dir.write("ZANIBUS!.ASC", lines(1, 5));
    // Ctrl-C, Ctrl-K, Ctrl-X and S in either case.
    for (char key : {'\x03', '\x0b', '\x18', 's', 'S'}) {
        SCOPED_TRACE(int(key));
        testing_door::KitOnPty k;
        // With pausing off, no page prompt can take the key in place of the stop check.
        k.kit.session.page_pausing = false;
        k.caller_types(std::string(1, key));
        kit::send_screen_file(k.kit, "ZANIBUS!");
        // The key is waiting before sending starts, yet the first line still arrives whole: the
        // stop takes effect after a line, not in the middle of one.
        EXPECT_EQ(k.received(), lines(1, 1));
        EXPECT_TRUE(k.kit.keys.empty()); // the stop key is used up
    }
}

TEST_F(StopKeys, OtherKeysStayForTheDoor)
{
    dir.write("ZANIBUS!.ASC", lines(1, 5));
    testing_door::KitOnPty k;
    k.caller_types("x\r");
    kit::send_screen_file(k.kit, "ZANIBUS!");
    EXPECT_EQ(k.received(), lines(1, 5));
    // Ends the test here on a wrong count, since front() on an empty queue is undefined.
    ASSERT_EQ(k.kit.keys.size(), 2u);
    EXPECT_EQ(k.kit.keys.front(), 'x');
}

TEST_F(StopKeys, PHoldsUntilTheNextKey)
{
    dir.write("ZANIBUS!.ASC", lines(1, 5));
    testing_door::KitOnPty k;
    k.caller_types("p");
    // The answer is due once L01 has arrived, by which time the "p" typed ahead has started the
    // hold. The "k" releases it and is not passed on to the door; the full file still arrives with
    // nothing added.
    k.script = {{"L01\r\n", "k"}};
    kit::send_screen_file(k.kit, "ZANIBUS!");
    EXPECT_EQ(k.received(), lines(1, 5));
    EXPECT_EQ(k.answered, 1u);       // it waited for the key
    EXPECT_TRUE(k.kit.keys.empty()); // and took it
}

} // namespace
