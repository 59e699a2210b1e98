// The door as a process with callers whose terminals decode what they receive: a UTF-8 caller
// sees cell for cell what a CP437 caller sees, with every CallerCharset setting; a typed umlaut
// is one key; a console of 27 rows shows all 25 of the caller's rows, and follows a resize.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_caller.hpp"
#include "support/vterm_screen.hpp"

namespace {

using testing_door::Decoding;
using testing_door::DoorProcess;
using testing_door::EmulatedTerminal;
using testing_door::TempDir;

// A background with frames, shades, umlauts and pictures of the control range, on every row the
// door leaves to it, rows 24 and 25 included; ^V and ^Y are pictures for an ANSI caller.
std::string art()
{
    std::string f = "\x1b[0m\x1b[2J\x1b[H\x1b[1;37;44m";
    f += "\xc9" + std::string(77, '\xcd') + "\xbb";
    f += "\x1b[3;1H\x1b[0;34m\xb0\xb1\xb2\xdb \x01\x02\x03\x04\x05\x06 \x10\x11\x1e\x1f \x7f";
    f += " \x16\x19";
    f += "\x1b[18;1H\x1b[1;33m\xc4\xc4\xc4 \x84\x94\x81\xe1 \xc4\xc4\xc4";
    f += "\x1b[20;1H\x1b[0;32m\xfa\xfa\xfa\xfe\xfa\xfa\xfa";
    f += "\x1b[23;1H\x1b[1;36m\xda\xc4\xc4\xbf";
    f += "\x1b[24;1H\x1b[0;35;47mZeile 24: \xba \x9b\x9c\x9d \xba";
    f += "\x1b[25;1H\x1b[1;31;40mZeile 25: \xc8" + std::string(40, '\xcd') + "\xbc";
    f += "\x1b[0;36m";
    return f;
}

std::vector<std::string> joke(int text_lines)
{
    std::vector<std::string> j = {"\x9a" "ber den B\x84" "cker"};
    for (int i = 1; i <= text_lines; ++i)
        j.push_back("Zeile " + std::to_string(i) + ": Gr\x81\xe1" "e, \xab halb \xbb, 20\xf8");
    return j;
}

void prepare(const TempDir& dir, const std::string& config, int text_lines)
{
    dir.write("ZANIBUS!.CFG", config);
    testing_door::write_jokes(dir, {joke(text_lines)});
    dir.write("ZANIBUS!.ANS", art());
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "NG"));
}

struct Cells {
    std::vector<char32_t> ch;
    std::vector<std::uint8_t> attr;
};

Cells cells_of(const EmulatedTerminal& t, int rows)
{
    Cells c;
    for (int row = 1; row <= rows; ++row)
        for (int col = 1; col <= 80; ++col) {
            c.ch.push_back(t.char_at(row, col));
            c.attr.push_back(t.attr_at(row, col));
        }
    return c;
}

// The first differing cell of rows first..last, or "" when they agree.
std::string first_difference(const EmulatedTerminal& a, const EmulatedTerminal& b, int first, int last)
{
    for (int row = first; row <= last; ++row)
        for (int col = 1; col <= 80; ++col)
            if (a.char_at(row, col) != b.char_at(row, col) || a.attr_at(row, col) != b.attr_at(row, col))
                return "row " + std::to_string(row) + " column " + std::to_string(col) + ": U+" +
                       std::to_string(a.char_at(row, col)) + " attr " + std::to_string(a.attr_at(row, col)) +
                       " against U+" + std::to_string(b.char_at(row, col)) + " attr " +
                       std::to_string(b.attr_at(row, col));
    return "";
}

struct Caller {
    const char* setting;   // the CallerCharset line, or "" for none
    Decoding terminal;
};

// The first page as the caller's terminal shows it, with the door's directory prepared.
Cells first_page(const TempDir& dir, Decoding terminal)
{
    DoorProcess door;
    door.tty.emulate(terminal);
    Cells none;
    if (!door.start(ZANIBUSS_BIN, {dir.path}, dir.path) || !door.tty.wait_for("[RETURN]", 5000))
        return none;
    door.tty.pump(100);
    Cells shown = cells_of(*door.tty.terminal, 25);
    door.tty.send("\r");
    door.tty.wait_for("[ESC]", 5000);
    door.tty.send("\x1b");
    door.wait_exit(5000);
    return shown;
}

TEST(CallerScreens, BundledScreenLooksTheSameOnAUtf8Terminal)
{
    TempDir dir;
    prepare(dir, "SerialDevice stdio\r\n", 14);
    dir.write("ZANIBUS!.ANS", testing_files::read_file(std::string(SOURCE_DIR) + "/data/screens/ZANIBUS!.ANS"));
    Cells cp437 = first_page(dir, Decoding::cp437);
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\nCallerCharset UTF-8\r\n");
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "NG"));
    Cells utf8 = first_page(dir, Decoding::utf8);
    ASSERT_EQ(cp437.ch.size(), 25u * 80u);
    ASSERT_EQ(utf8.ch.size(), 25u * 80u);
    for (std::size_t k = 0; k < cp437.ch.size(); ++k) {
        ASSERT_EQ(utf8.ch[k], cp437.ch[k]) << "row " << k / 80 + 1 << " column " << k % 80 + 1;
        ASSERT_EQ(utf8.attr[k], cp437.attr[k]) << "row " << k / 80 + 1 << " column " << k % 80 + 1;
    }
}

TEST(CallerScreens, Utf8CallerSeesWhatACp437CallerSees)
{
    const Caller callers[] = {
        {"", Decoding::cp437},
        {"CallerCharset UTF-8\r\n", Decoding::utf8},
        {"callercharset utf8\r\n", Decoding::utf8},
        {"CallerCharset Auto\r\n", Decoding::utf8},
        {"CallerCharset Auto\r\n", Decoding::cp437},
    };
    std::vector<Cells> screens;
    for (const Caller& c : callers) {
        SCOPED_TRACE(std::string(c.setting) + (c.terminal == Decoding::utf8 ? " UTF-8 terminal" : " CP437 terminal"));
        TempDir dir;
        prepare(dir, std::string("SerialDevice stdio\r\n") + c.setting, 14);
        DoorProcess door;
        door.tty.emulate(c.terminal);
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
        ASSERT_TRUE(door.tty.wait_for("[RETURN]", 5000));
        door.tty.pump(100);
        screens.push_back(cells_of(*door.tty.terminal, 25));
        if (c.terminal == Decoding::utf8) {
            // Nothing reached the terminal that it could not read as UTF-8.
            for (char32_t ch : screens.back().ch)
                ASSERT_NE(ch, U'\uFFFD');
        }
        door.tty.send("\r");
        ASSERT_TRUE(door.tty.wait_for("[ESC]", 5000));
        door.tty.send("\x1b");
        ASSERT_TRUE(door.wait_exit(5000));
        EXPECT_EQ(door.exit_status, 27);
    }
    for (std::size_t i = 1; i < screens.size(); ++i) {
        SCOPED_TRACE(callers[i].setting);
        for (std::size_t k = 0; k < screens[0].ch.size(); ++k) {
            ASSERT_EQ(screens[i].ch[k], screens[0].ch[k]) << "row " << k / 80 + 1 << " column " << k % 80 + 1;
            ASSERT_EQ(screens[i].attr[k], screens[0].attr[k]) << "row " << k / 80 + 1 << " column " << k % 80 + 1;
        }
    }
    // And the CP437 caller's screen is the art itself: the frame's corner and a shade.
    EXPECT_EQ(screens[0].ch[0], U'╔');
    EXPECT_EQ(screens[0].ch[2 * 80], U'░');
}

TEST(CallerScreens, ATypedUmlautIsOneKey)
{
    TempDir dir;
    prepare(dir, "SerialDevice stdio\r\nCallerCharset UTF-8\r\n", 20);
    DoorProcess door;
    door.tty.emulate(Decoding::utf8);
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("[RETURN]", 5000));
    door.tty.send("\xc3\xa4"); // "ä": one key goes on to the second page and its end prompt
    ASSERT_TRUE(door.tty.wait_for("[ESC]", 5000));
    door.tty.pump(500);
    // Two keys would have shown another joke: its screen file a third time.
    const std::string clear = "\x1b[2J";
    int sent = 0;
    for (std::size_t at = door.tty.seen.find(clear); at != std::string::npos; at = door.tty.seen.find(clear, at + 1))
        ++sent;
    EXPECT_EQ(sent, 2);
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(5000));
    EXPECT_EQ(door.exit_status, 27);
}

TEST(CallerScreens, TallConsoleShowsAllTheCallersRowsAndFollowsAResize)
{
    TempDir dir;
    testing_door::PtyPair line;
    line.master.emulate(Decoding::utf8);
    prepare(dir, "SerialDevice " + line.slave_path + "\r\nCallerCharset UTF-8\r\n", 20);
    DoorProcess door;
    door.watch_screens = true;
    door.line = &line.master;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path, {}, 27, 80));
    // The console first: pumping it pumps the line too, and a console left unread would hold the
    // door inside a write.
    ASSERT_TRUE(door.wait_shown("[RETURN]", 5000));
    ASSERT_TRUE(line.master.wait_for("[RETURN]", 5000));
    door.pump(200);
    const EmulatedTerminal& caller = *line.master.terminal;
    const EmulatedTerminal& console = *door.console();
    EXPECT_EQ(first_difference(console, caller, 1, 25), "");
    EXPECT_EQ(console.row_text(26).substr(0, 19), " Caller: John Smith");

    // Down to 25 rows: the caller's rows 1 to 23, the status line over rows 24 and 25.
    door.resize(25, 80);
    door.pump(300);
    EXPECT_EQ(first_difference(console, caller, 1, 23), "");
    EXPECT_EQ(console.row_text(24).substr(0, 19), " Caller: John Smith");

    // Up to 27 again: the status line goes below, and rows 24 and 25 are the caller's at once.
    door.resize(27, 80);
    door.pump(300);
    EXPECT_EQ(first_difference(console, caller, 1, 25), "");
    EXPECT_EQ(console.row_text(26).substr(0, 19), " Caller: John Smith");
    std::size_t mark = line.master.seen.size();
    line.master.send("\r");
    for (int waited = 0; line.master.seen.find("[ESC]", mark) == std::string::npos; waited += 20) {
        ASSERT_LT(waited, 5000) << "the next page";
        door.pump(20);
    }
    door.pump(300);
    EXPECT_EQ(first_difference(console, caller, 1, 25), "");

    line.master.send("\x1b");
    ASSERT_TRUE(door.wait_exit(5000));
    EXPECT_EQ(door.exit_status, 27);
}

} // namespace
