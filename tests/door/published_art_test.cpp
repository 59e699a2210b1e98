// Published ANSI art as the background screen: the caller's PC terminal and the local screen must
// show the same picture, row by row, and nothing of the SAUCE block may reach the caller.
//
// tests/fixtures/art/GLYPHS.ANS is small art in the form of the pieces in the examples folder
// of ansilove/ansilove: the text of its right-hand column from fil-ping.ans by filth, set by hand
// with colours and with the glyph bytes 0x16 (▬) and 0x19 (↓) of the control range right before
// escape sequences and colour changes, a row of 80 glyphs that relies on the wrap, and at the end
// a COMNT block of two lines and a SAUCE00 record (character/ANSi, 80 x 20, "IBM VGA", the
// picture's size) with no Ctrl-Z before them, as published art often has.
//
// tests/fixtures/art/cl!-al05.ans is a published piece as it is, byte for byte: "Ansilove -
// September 207" by Cleaner (Fuel), from the examples of ansilove (Debian's ansilove package,
// /usr/share/doc/ansilove/examples/cleaner/; licence beside it): 80 x 25 with cursor moves,
// 28 glyph bytes 0x16 and rows that rely on the wrap, a Ctrl-Z and a SAUCE record at its end.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "door/kit/screen/caller_codes.hpp"
#include "door/kit/screen/local_screen.hpp"
#include "platform/cp437.hpp"
#include "door/kit/screen/screen_file.hpp"
#include "door/kit/session.hpp"
#include "door/kit/screen/status_line.hpp"
#include "support/pc_terminal.hpp"
#include "support/pty_caller.hpp"
#include "support/vterm_screen.hpp"

namespace {

using testing_door::DoorProcess;
using testing_door::EmulatedTerminal;
using testing_door::PcTerminal;
using testing_door::TempDir;

std::string fixture(const char* name)
{
    std::ifstream in(std::string(SOURCE_DIR) + "/tests/fixtures/art/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A cell as either screen shows it: the glyph and the attribute (for a blank, its background).
struct Shown {
    char32_t ch;
    std::uint8_t attr;
};

bool same(Shown a, Shown b)
{
    std::uint8_t mask = a.ch == U' ' ? 0x70 : 0xFF;
    return a.ch == b.ch && (a.attr & mask) == (b.attr & mask);
}

// Rows 1..last of two screens, cell by cell; the first few differences are reported.
template <class A, class B>
void expect_same_rows(const char* what, int last, A&& a, B&& b, const std::string& dump)
{
    int differing = 0;
    for (int row = 1; row <= last; ++row)
        for (int col = 1; col <= 80; ++col) {
            Shown x = a(row, col), y = b(row, col);
            if (!same(x, y) && ++differing <= 5)
                ADD_FAILURE() << what << ": cell (" << row << "," << col << ") U+" << std::hex
                              << int(x.ch) << "/" << int(x.attr) << " against U+" << int(y.ch)
                              << "/" << int(y.attr) << std::dec << "\n" << dump;
        }
    EXPECT_EQ(differing, 0) << what;
}

Shown model_cell(const kit::LocalScreen& s, int row, int col)
{
    const kit::Cell& c = kit::cell_at(s, row - 1, col - 1);
    char32_t ch = kit::platform::cp437_to_unicode(c.ch);
    return Shown{c.ch == ' ' ? U' ' : ch, c.attr};
}

// The door with `art` as ZANIBUS!.ANS (and `plain`, when given, as ZANIBUS!.ASC) for an ANSI
// caller on a line of its own, the local console on the door's pty, run to its first page.
struct ArtSession {
    TempDir dir;
    testing_door::PtyPair line;
    DoorProcess door;
};

void start_with_art(ArtSession& s, const std::string& art, const char* plain = nullptr,
                    int console_rows = 25)
{
    s.dir.write("ZANIBUS!.CFG", "SerialDevice " + s.line.slave_path + "\r\n");
    testing_door::write_jokes(s.dir, {{"Ein kurzer Witz", "Zeile eins", "Zeile zwei"}});
    s.dir.write("ZANIBUS!.ANS", art);
    if (plain)
        s.dir.write("ZANIBUS!.ASC", plain);
    s.dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 2, 38400, 45, "GR"));
    // The console is read all along with the caller's line: a console pty left unread fills up
    // (a few kilobytes) and holds the door inside a write, how soon depending on how often it
    // redraws.
    s.door.line = &s.line.master;
    ASSERT_TRUE(s.door.start(ZANIBUSS_BIN, {s.dir.path}, s.dir.path, {}, console_rows, 80));
    for (int waited = 0; s.line.master.seen.find("Ende = [ESC]") == std::string::npos; waited += 20) {
        ASSERT_LT(waited, 20000) << testing::PrintToString(s.line.master.seen);
        s.door.pump(20);
    }
    s.door.pump(300);
}

// The caller's ESC ends the session as the door's own end.
void end_with_esc(ArtSession& s)
{
    s.line.master.send("\x1b");
    ASSERT_TRUE(s.door.wait_exit(20000));
    EXPECT_EQ(s.door.exit_status, 27);
}

TEST(PublishedArt, TheSauceBlockIsNoPartOfThePicture)
{
    const std::string file = fixture("GLYPHS.ANS");
    ASSERT_EQ(file.find('\x1a'), std::string::npos) << "the fixture has no end-of-file byte";
    ASSERT_EQ(file.compare(file.size() - 128, 7, "SAUCE00"), 0);
    std::string_view picture = kit::screen_picture(file, false);
    // The record's file size field holds the picture's length.
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i)
        size = size << 8 | static_cast<std::uint8_t>(file[file.size() - 128 + 90 + i]);
    EXPECT_EQ(picture.size(), size);
    EXPECT_EQ(picture.find("COMNT"), std::string_view::npos);
    EXPECT_EQ(picture.find("SAUCE"), std::string_view::npos);
}

// The local screen of an ANSI caller against the caller's PC terminal, the file's bytes alone.
TEST(PublishedArt, AnAnsiCallersLocalScreenShowsTheGlyphs)
{
    const std::string file = fixture("GLYPHS.ANS");
    std::string_view picture = kit::screen_picture(file, false);
    kit::LocalScreen model;
    kit::screen_init(model);
    kit::draw_status_line(model, kit::Session{}, kit::status_page_none);
    model.avatar = false;
    kit::screen_feed(model, picture);
    PcTerminal caller;
    caller.feed(picture);
    expect_same_rows("GLYPHS.ANS", 22,
                     [&](int r, int c) { return model_cell(model, r, c); },
                     [&](int r, int c) { return Shown{caller.char_at(r, c), caller.attr_at(r, c)}; },
                     kit::screen_dump(model));
    EXPECT_EQ(model.row + 1, caller.cursor_row());
    EXPECT_EQ(model.col + 1, caller.cursor_col());
    EXPECT_EQ(kit::cell_at(model, 0, 0).ch, 0x16); // ▬, not the start of an AVATAR command
    EXPECT_EQ(model.parser.state, 0);
}

// The door as a process: an ANSI caller on a pty line, the local console on the door's own pty.
// The caller's terminal, the console and the footers the door writes after the file must agree.
TEST(PublishedArt, CallerAndConsoleAgreeRowByRow)
{
    ArtSession s;
    ASSERT_NO_FATAL_FAILURE(start_with_art(s, fixture("GLYPHS.ANS"), "PLAIN\r\n"));

    const std::string& sent = s.line.master.seen;
    EXPECT_EQ(sent.find("SAUCE"), std::string::npos);
    EXPECT_EQ(sent.find("COMNT"), std::string::npos);
    EXPECT_EQ(sent.find("zanibuss tests"), std::string::npos);

    PcTerminal caller;
    caller.feed(sent);
    EmulatedTerminal console(true);
    console.feed(s.door.tty.seen);
    std::string dump;
    for (int row = 1; row <= 22; ++row)
        dump += console.row_text(row) + "\n";
    expect_same_rows("caller and console", 22,
                     [&](int r, int c) { return Shown{caller.char_at(r, c), caller.attr_at(r, c)}; },
                     [&](int r, int c) { return Shown{console.char_at(r, c), console.attr_at(r, c)}; },
                     dump);
    // The footers stand on rows 21 and 22 of both screens, the glyphs where the file put them.
    for (int row : {21, 22}) {
        bool text = false;
        for (int col = 1; col <= 80; ++col)
            text = text || (caller.char_at(row, col) != U' ' && caller.char_at(row, col) != U'\x2550');
        EXPECT_TRUE(text) << "footer row " << row;
    }
    EXPECT_EQ(console.char_at(1, 1), U'\x25AC');
    EXPECT_EQ(console.char_at(2, 52), U'\x2193');

    end_with_esc(s);
}

// The published piece as ZANIBUS!.ANS for an ANSI caller on a line of its own, the local console
// on the door's pty: the console shows, row by row, what the caller's 25-row PC terminal shows of
// the caller's bytes (the piece runs to row 26, so the caller's screen scrolls, and the footers
// are drawn over it): rows 1 to 23 above the status line on a 25-row console, all 25 above it on a
// 27-row one. Kept as published and with its Ctrl-Z taken out.
TEST(PublishedArt, APublishedPieceOnTheCallersScreenAndTheConsole)
{
    const std::string published = fixture("cl!-al05.ans");
    const std::size_t ctrl_z = published.find('\x1a');
    ASSERT_NE(ctrl_z, std::string::npos);
    ASSERT_EQ(published.compare(published.size() - 128, 7, "SAUCE00"), 0);
    const std::string picture = published.substr(0, ctrl_z);
    struct Case {
        const char* what;
        std::string file;
    };
    struct Console {
        int rows;       // the console's
        int compared;   // the caller's rows it shows above the status line
    };
    const Case cases[] = {
        {"as published", published},
        {"without the Ctrl-Z", picture + published.substr(ctrl_z + 1)},
    };
    for (const Console console_size : {Console{25, 23}, Console{27, 25}})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", a console of " + std::to_string(console_size.rows) + " rows");
        ArtSession s;
        ASSERT_NO_FATAL_FAILURE(start_with_art(s, c.file, nullptr, console_size.rows));

        const std::string& sent = s.line.master.seen;
        EXPECT_NE(sent.find(picture), std::string::npos) << "the picture whole";
        EXPECT_EQ(sent.find("SAUCE"), std::string::npos);
        EXPECT_EQ(sent.find('\x1a'), std::string::npos);

        PcTerminal caller;
        caller.feed(sent);
        EmulatedTerminal console(true, console_size.rows);
        console.feed(s.door.tty.seen);
        std::string dump;
        int glyphs = 0;
        for (int row = 1; row <= console_size.compared; ++row) {
            dump += console.row_text(row) + "\n";
            for (int col = 1; col <= 80; ++col)
                glyphs += console.char_at(row, col) == U'\x25AC';
        }
        expect_same_rows("caller and console", console_size.compared,
                         [&](int r, int col) { return Shown{caller.char_at(r, col), caller.attr_at(r, col)}; },
                         [&](int r, int col) { return Shown{console.char_at(r, col), console.attr_at(r, col)}; },
                         dump);
        EXPECT_GT(glyphs, 0) << "0x16 shows as its glyph";
        EXPECT_EQ(console.row_text(console_size.compared + 1).substr(0, 9), " Caller: ")
            << "the status line right below";

        end_with_esc(s);
    }
}

} // namespace
