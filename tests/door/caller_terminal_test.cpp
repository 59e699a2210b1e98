// The door as a process for callers on the terminals they use today: an xterm-like terminal
// (libvterm: FF is a line feed there, ESC[2J leaves the cursor where it is, and its default
// colours may be anything) sees the page where the door puts it, on black; and what such
// terminals send besides keys (mouse reports, paste markers, cursor reports, Alt as ESC and a
// character, UTF-8 through a converting BBS) gives the door the keys the caller typed, no more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "support/pty_caller.hpp"
#include "support/vterm_screen.hpp"

namespace {

using testing_door::Decoding;
using testing_door::DoorProcess;
using testing_door::EmulatedTerminal;
using testing_door::TempDir;

constexpr const char* end_prompt = "Ende = [ESC]";
constexpr int wait_ms = 10000;

std::string bundled(const char* name)
{
    return testing_files::read_file(std::string(SOURCE_DIR) + "/data/screens/" + name);
}

// A door directory for a caller on stdio with an ANSI terminal and short jokes (no page pause).
void prepare(const TempDir& dir, const std::string& config)
{
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n" + config);
    testing_door::write_jokes(dir, {{"Ein kurzer Witz", "Zeile eins"}});
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "GR"));
}

// The door run to its first end prompt for a UTF-8 xterm-like caller.
void first_page(DoorProcess& door, const TempDir& dir)
{
    door.tty.emulate(Decoding::utf8);
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
    ASSERT_TRUE(door.tty.wait_for(end_prompt, wait_ms)) << testing::PrintToString(door.tty.seen);
    door.tty.pump(100);
}

void end_with_esc(DoorProcess& door)
{
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(wait_ms));
    EXPECT_EQ(door.exit_status, 27);
}

// The plain-text screen is the only one, for an ANSI caller: its first row stands on row 1 and
// the joke's title on row 2, column 4, beside the screen's own row 2.
TEST(CallerTerminal, APlainScreenForAnAnsiCallerStartsOnTheTopRow)
{
    TempDir dir;
    prepare(dir, "CallerCharset UTF-8\r\n");
    const std::string asc = bundled("ZANIBUS!.ASC");
    dir.write("ZANIBUS!.ASC", asc);
    DoorProcess door;
    ASSERT_NO_FATAL_FAILURE(first_page(door, dir));
    const EmulatedTerminal& t = *door.tty.terminal;

    ASSERT_EQ(asc[0], '\x0c');
    const std::size_t row1_end = asc.find("\r\n");
    const std::string row1 = asc.substr(1, row1_end - 1);
    const std::string row2 = asc.substr(row1_end + 2, 3);
    for (std::size_t i = 0; i < row1.size(); ++i)
        ASSERT_EQ(t.char_at(1, static_cast<int>(i) + 1),
                  kit::platform::cp437_to_unicode(static_cast<std::uint8_t>(row1[i])))
            << "row 1, column " << i + 1 << "\n" << t.row_text(1) << "\n" << t.row_text(2);
    for (std::size_t i = 0; i < row2.size(); ++i)
        EXPECT_EQ(t.char_at(2, static_cast<int>(i) + 1),
                  kit::platform::cp437_to_unicode(static_cast<std::uint8_t>(row2[i])));
    EXPECT_EQ(t.row_text(2).substr(3, 15), "Ein kurzer Witz") << t.row_text(2);
    end_with_esc(door);
}

// Whichever screen the caller gets, every cell of the page has colours the door named: on a
// terminal whose own default is black on white, nothing of the page shows that default.
TEST(CallerTerminal, ThePageIsOnBlackWhateverTheTerminalsDefaultColours)
{
    struct Case {
        const char* what;
        const char* file;
    };
    for (const Case& c : {Case{"the bundled ANSI screen", "ZANIBUS!.ANS"},
                          Case{"the bundled plain screen alone", "ZANIBUS!.ASC"}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        prepare(dir, "CallerCharset UTF-8\r\n");
        dir.write(c.file, bundled(c.file));
        DoorProcess door;
        ASSERT_NO_FATAL_FAILURE(first_page(door, dir));
        const EmulatedTerminal& t = *door.tty.terminal;
        int defaults = 0;
        for (int row = 1; row <= 25; ++row)
            for (int col = 1; col <= 80; ++col)
                if (t.default_colour_at(row, col) && ++defaults <= 3)
                    ADD_FAILURE() << "cell (" << row << "," << col << ") in the terminal's default colours:\n"
                                  << t.row_text(row);
        EXPECT_EQ(defaults, 0);
        // The joke's title stands on black.
        EXPECT_EQ(t.attr_at(2, 4) & 0x70, 0);
        end_with_esc(door);
    }
}

// What the caller's terminal sends at the end prompt, followed at once by ESC: the pages the
// door shows before that ESC ends it tell how many keys the bytes were.
struct KeyCase {
    const char* what;
    const char* config;
    std::string bytes;
    int pages; // end prompts shown in all
};

const KeyCase key_cases[] = {
    {"an X10 mouse report", "", "\x1b[M !!", 1},
    {"an SGR mouse press and release", "", "\x1b[<0;10;5M\x1b[<0;10;5m", 1},
    {"the bracketed-paste markers", "", "\x1b[200~\x1b[201~", 1},
    {"a cursor-position report nobody asked for", "", "\x1b[24;80R", 1},
    {"Alt+x, ESC and x in one burst", "", "\x1bx", 2},
    {"Enter as CR LF", "", "\r\n", 2},
    {"a typed \"\xc3\xa4\" in UTF-8 to a CP437 door", "", "\xc3\xa4", 2},
    {"a typed \"\xe2\x82\xac\" in UTF-8 to a CP437 door", "", "\xe2\x82\xac", 2},
    {"a typed \"\xc3\xa4\" in UTF-8 to a UTF-8 door", "CallerCharset UTF-8\r\n", "\xc3\xa4", 2},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class CallerTerminalKeys : public ::testing::TestWithParam<KeyCase> {};

int count(const std::string& s, std::string_view what)
{
    int n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

TEST_P(CallerTerminalKeys, OnlyKeysAreKeys)
{
    const KeyCase& c = GetParam();
    TempDir dir;
    prepare(dir, c.config);
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
    ASSERT_TRUE(door.tty.wait_for(end_prompt, wait_ms)) << testing::PrintToString(door.tty.seen);
    door.tty.send(c.bytes + "\x1b");
    ASSERT_TRUE(door.wait_exit(wait_ms));
    EXPECT_EQ(door.exit_status, 27);
    EXPECT_EQ(count(door.tty.seen, end_prompt), c.pages);
}

INSTANTIATE_TEST_SUITE_P(Each, CallerTerminalKeys, ::testing::ValuesIn(key_cases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// An Enter, and an LF typed a while later: two keys, two more pages.
TEST(CallerTerminal, AnLfTypedAfterAnEnterIsAKey)
{
    TempDir dir;
    prepare(dir, "");
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
    ASSERT_TRUE(door.tty.wait_for(end_prompt, wait_ms));
    std::size_t from = door.tty.seen.size();
    door.tty.send("\r");
    ASSERT_TRUE(door.tty.wait_for(end_prompt, wait_ms, from));
    door.tty.pump(200);
    from = door.tty.seen.size();
    door.tty.send("\n");
    ASSERT_TRUE(door.tty.wait_for(end_prompt, wait_ms, from)) << "the LF was swallowed";
    end_with_esc(door);
    EXPECT_EQ(count(door.tty.seen, end_prompt), 3);
}

} // namespace
