// The local console on terminals whose TERM gives no usable description: unset, "dumb", empty
// or a type this system does not know. The door still draws its console and takes its keys,
// in a local session and beside a caller's line, before and after the system operator's shell.
// And the cursor and function keys in both of the forms terminals send, whatever the
// description of TERM lists; and the console's bytes in the sysop's own charset, so that a caller's
// CP437 bytes never act as controls on the sysop's terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_caller.hpp"

namespace {

using testing_door::DoorProcess;
using testing_door::PtyPair;
using testing_door::TempDir;

constexpr int start_ms = 10'000;

// Pumps the door's console and the caller's line together until the line has shown `text`: a
// console left unread would fill its pty and hold the door inside a write.
bool line_shows(DoorProcess& door, std::string_view text, int timeout_ms)
{
    for (int waited = 0; door.line->seen.find(text) == std::string::npos; waited += 20) {
        if (waited >= timeout_ms || door.tty.closed)
            return false;
        door.pump(20);
    }
    return true;
}

// A door beside a caller's line on a pty of its own: JOHN SMITH at 38400 with 45 minutes and one
// short joke, the console on the door's terminal (`watch_screens`: read back as a screen).
struct DoorBesideCaller {
    PtyPair line;
    TempDir dir;
    DoorProcess door;

    explicit DoorBesideCaller(std::string_view more_config = "", std::string_view city = {},
                              bool watch_screens = true)
    {
        dir.write("ZANIBUS!.CFG", "SerialDevice " + line.slave_path + "\r\n" + std::string(more_config));
        testing_door::write_jokes(dir, {{"Der kurze Witz", "Eine Zeile."}});
        std::string drop = testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "GR");
        if (!city.empty())
            drop.replace(drop.find("Berlin, Germany"), 15, city);
        dir.write("DOOR.SYS", drop);
        door.line = &line.master;
        door.watch_screens = watch_screens;
        door.hold_tty = true;
    }

    bool start(const std::vector<std::string>& env)
    {
        return door.start(ZANIBUSS_BIN, {dir.file("DOOR.SYS")}, dir.path, env);
    }
};

struct TermCase {
    const char* what;
    const char* env; // "TERM" alone removes it
};

TEST(LocalConsole, WorksWithoutAUsableTerm)
{
    const TermCase cases[] = {
        {"TERM unset", "TERM"},
        {"TERM empty", "TERM="},
        {"TERM dumb", "TERM=dumb"},
        {"TERM unknown", "TERM=no-such-terminal-type"},
    };
    for (const TermCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("ZANIBUS!.CFG", "SysopName Test Sysop\r\n");
        testing_door::write_jokes(dir, {{"Der kurze Witz", "Eine Zeile."}});
        DoorProcess door;
        door.tty.answer_cursor_query = false;
        door.watch_screens = true;
        door.hold_tty = true;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {}, dir.path, {c.env}));
        ASSERT_TRUE(door.wait_shown("Your name:", start_ms)) << door.shown;
        door.tty.send("\r");
        ASSERT_TRUE(door.wait_shown("Ende = [ESC]", start_ms)) << door.shown;
        door.tty.send("\x1b");
        ASSERT_TRUE(door.wait_exit(start_ms));
        EXPECT_EQ(door.exit_status, 27) << door.tty.seen.substr(door.tty.seen.size() > 3000 ? door.tty.seen.size() - 3000 : 0);
        EXPECT_EQ(door.tty.seen.find("no usable description"), std::string::npos);
    }
}

// A caller on a line of its own and the console on a terminal without a usable TERM: Alt+J with
// the COMSPEC of a DOS-era BBS falls back to /bin/sh on the console, the caller sees none of the
// shell, and afterwards the console still takes the system operator's keys.
TEST(LocalConsole, TheShellAndTheKeysBesideACallerWithoutAUsableTerm)
{
    for (const char* term : {"TERM", "TERM=dumb"}) {
        SCOPED_TRACE(term);
        DoorBesideCaller d("InactivityTimeout 0\r\n");
        DoorProcess& door = d.door;
        PtyPair& line = d.line;
        ASSERT_TRUE(d.start({term, "SHELL", "COMSPEC=C:\\COMMAND.COM"}));
        ASSERT_TRUE(door.wait_shown("Time left: 45 min", start_ms)) << door.shown;
        ASSERT_TRUE(line_shows(door, "Ende = [ESC]", start_ms));

        door.tty.send("\x1bj"); // Alt+J
        door.pump(500);
        door.tty.send("echo SHELL$((40+2)); exit\r");
        ASSERT_TRUE(door.tty.wait_for("SHELL42", start_ms)) << "the shell ran on the console";
        door.tty.send("\x1bOA"); // Up: one more minute
        EXPECT_TRUE(door.wait_shown("Time left: 46 min", 3000)) << door.shown;
        EXPECT_EQ(door.shown.find("No shell could be started"), std::string::npos);
        EXPECT_EQ(line.master.seen.find("SHELL"), std::string::npos);

        door.tty.send("\x1b" "d"); // Alt+D: back to the BBS
        ASSERT_TRUE(door.wait_exit(start_ms));
        EXPECT_EQ(door.exit_status, 5);
        EXPECT_EQ(door.tty.seen.find("no usable description"), std::string::npos);
    }
}

// Pumps until `text` is shown on a screen taken after `from` in door.shown.
bool shown_after(DoorProcess& door, std::size_t from, const char* text, int timeout_ms)
{
    for (int waited = 0; door.shown.find(text, from) == std::string::npos; waited += 50) {
        if (waited >= timeout_ms || door.tty.closed)
            return false;
        door.pump(50);
    }
    return true;
}

struct KeyStep {
    const char* what;
    const char* bytes;
    const char* shown; // what the status line shows afterwards
};

// xterm describes its cursor keys as ESC O A, the Linux console as ESC [ A: each form is the
// same key under both descriptions, and none of them is ESC (which ends the door at the end
// prompt) or a typed key (which would show the caller another joke).
TEST(LocalConsole, CursorAndFunctionKeysInBothForms)
{
    const KeyStep steps[] = {
        {"Up, ESC [ A", "\x1b[A", "Time left: 46 min"},
        {"Up, ESC O A", "\x1bOA", "Time left: 47 min"},
        {"Down, ESC [ B", "\x1b[B", "Time left: 46 min"},
        {"Down, ESC O B", "\x1bOB", "Time left: 45 min"},
        {"F2, ESC O Q", "\x1bOQ", "Alt+H Hang up"},
        {"F1, ESC [ 11 ~", "\x1b[11~", "Caller: John Smith"},
        {"F3, ESC [ 13 ~", "\x1b[13~", "Charset: CP437"},
        {"F1, ESC O P", "\x1bOP", "Caller: John Smith"},
        {"F2, ESC [ 12 ~", "\x1b[12~", "Alt+H Hang up"},
        {"F1, ESC [ [ A", "\x1b[[A", "Caller: John Smith"},
        {"F3, ESC O R", "\x1bOR", "Charset: CP437"},
        {"F9 then F1, ESC [ 20 ~ and ESC [ 11 ~", "\x1b[20~\x1b[11~", "Caller: John Smith"},
    };
    // Keys the door does not use: taken and passed over, in every form.
    const char* unused_keys = "\x1b[C\x1bOC\x1b[D\x1bOD\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF"
                              "\x1b[4~\x1b[8~\x1b[2~\x1b[3~\x1b[5~\x1b[6~";
    for (const char* term : {"TERM=xterm", "TERM=linux"}) {
        SCOPED_TRACE(term);
        DoorBesideCaller d("InactivityTimeout 0\r\n");
        DoorProcess& door = d.door;
        PtyPair& line = d.line;
        ASSERT_TRUE(d.start({term}));
        ASSERT_TRUE(door.wait_shown("Time left: 45 min", start_ms)) << door.shown;
        ASSERT_TRUE(line_shows(door, "Ende = [ESC]", start_ms));
        door.pump(100);
        const std::size_t line_mark = line.master.seen.size();

        for (const KeyStep& step : steps) {
            SCOPED_TRACE(step.what);
            const std::size_t mark = door.shown.size();
            door.tty.send(step.bytes);
            ASSERT_TRUE(shown_after(door, mark, step.shown, 3000))
                << door.shown.substr(mark > 4000 ? mark - 4000 : 0);
        }
        door.tty.send(unused_keys);
        door.pump(300);
        EXPECT_FALSE(door.wait_exit(200)) << "a key taken as ESC ended the door";
        EXPECT_EQ(line.master.seen.find("Ende = [ESC]", line_mark), std::string::npos)
            << "a key taken as typed showed another joke";

        line.master.send("\x1b");
        ASSERT_TRUE(door.wait_exit(start_ms));
        EXPECT_EQ(door.exit_status, 27);
    }
}

// The code points of a UTF-8 text; false at the first byte that does not belong to one.
bool decode_utf8(std::string_view bytes, std::u32string& out)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || i + static_cast<std::size_t>(more) >= bytes.size())
            return false;
        char32_t cp = more == 0 ? b : b & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (c & 0x3F);
        }
        out += cp;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

std::u32string console_row(const testing_door::EmulatedTerminal& t, int row)
{
    std::u32string out;
    for (int col = 1; col <= 80; ++col)
        out += t.char_at(row, col);
    return out;
}

// A background screen of every CP437 glyph an ANSI caller's terminal shows (all bytes but the
// controls it acts on: BEL, BS, TAB, LF, FF, CR, ESC), 64 to a row from row 3.
std::string every_glyph_screen()
{
    std::string art = "\x1b[2J\x1b[H";
    int row = 3, col = 0;
    for (int b = 1; b < 256; ++b) {
        if ((b >= 0x07 && b <= 0x0D) || b == 0x1B)
            continue;
        if (col % 64 == 0)
            art += "\x1b[" + std::to_string(row++) + ";9H";
        art += static_cast<char>(b);
        ++col;
    }
    return art;
}

struct LocaleCase {
    const char* what;
    std::vector<std::string> env;
    bool utf8;                  // the console speaks UTF-8
    std::u32string city_shown;  // the city as the console's terminal shows it
};

// A city of CP437 bytes that, sent to an xterm as UTF-8 under LANG=C, holds CSI 2 J and an OSC
// that sets the window's title: ╛ is E2 95 9B, ╝ E2 95 9D, Ü C3 9C; and a screen of every glyph.
// The console speaks the sysop's own charset: in C only ASCII and the terminal's line drawing, in
// UTF-8 the glyphs.
TEST(LocalConsole, ACallersBytesAreNoControlsInTheSysopsCharset)
{
    const std::string city = "\xbe" "2J" "\xbc" "2;city-title" "\x9a";
    const LocaleCase cases[] = {
        {"LANG=C", {"LANG=C"}, false, U"\u25182J\u25182;city-titleU"},
        {"LC_ALL=POSIX", {"LC_ALL=POSIX"}, false, U"\u25182J\u25182;city-titleU"},
        {"LANG=C.UTF-8", {"LANG=C.UTF-8"}, true, U"\u255b2J\u255d2;city-title\u00dc"},
        {"a UTF-8 locale this system lacks", {"LANG=xx_XX.UTF-8"}, true,
         U"\u255b2J\u255d2;city-title\u00dc"},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        DoorBesideCaller d("", city);
        d.dir.write("ZANIBUS!.ANS", every_glyph_screen());
        DoorProcess& door = d.door;
        PtyPair& line = d.line;
        ASSERT_TRUE(d.start(c.env));
        ASSERT_TRUE(door.wait_shown("Time left: 45 min", start_ms)) << door.shown;
        ASSERT_TRUE(line_shows(door, "Ende = [ESC]", start_ms));
        door.pump(200);

        const std::string& sent = door.tty.seen;
        EXPECT_EQ(sent.find("\x1b]"), std::string::npos) << "an OSC reached the console";
        if (c.utf8) {
            std::u32string text;
            ASSERT_TRUE(decode_utf8(sent, text)) << "the console is sent UTF-8 and nothing else";
            for (char32_t cp : text)
                ASSERT_FALSE(cp >= 0x80 && cp <= 0x9F) << "C1 control U+" << std::hex << int(cp);
        } else {
            for (char ch : sent)
                ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "a byte outside ASCII under C";
        }
        // The screen's first glyph, ☺, on row 3 (a row the door leaves to its screen file).
        EXPECT_EQ(door.console()->char_at(3, 9), c.utf8 ? U'\u263a' : U'o') << door.console()->row_text(3);
        const std::u32string row = console_row(*door.console(), 24);
        EXPECT_NE(row.find(U"From: " + c.city_shown), std::u32string::npos)
            << door.console()->row_text(24);

        line.master.send("\x1b");
        ASSERT_TRUE(door.wait_exit(start_ms));
        EXPECT_EQ(door.exit_status, 27);
    }
}

// An 8-bit locale other than C (compiled for the test: this system need not have it): the
// characters it has go out as its own bytes, the rest as line drawing or ASCII, and never a byte
// of the C1 range.
TEST(LocalConsole, ALatin1ConsoleGetsLatin1AndNoC1Bytes)
{
    TempDir locales;
    const std::string compile = "localedef -i de_DE -f ISO-8859-1 '" + locales.file("de_DE.ISO-8859-1") +
                                "' >/dev/null 2>&1";
    if (std::system(compile.c_str()) != 0)
        GTEST_SKIP() << "localedef cannot compile de_DE.ISO-8859-1 here (the locales package)";
    DoorBesideCaller d("", "\xbe" "2J" "\xbc" "2;city-title" "\x9a", false);
    d.dir.write("ZANIBUS!.ANS", every_glyph_screen());
    DoorProcess& door = d.door;
    PtyPair& line = d.line;
    ASSERT_TRUE(d.start({"LOCPATH=" + locales.path, "LC_ALL=de_DE.ISO-8859-1"}));
    ASSERT_TRUE(line_shows(door, "Ende = [ESC]", start_ms));
    door.pump(300);

    const std::string& sent = door.tty.seen;
    EXPECT_EQ(sent.find("\x1b]"), std::string::npos) << "an OSC reached the console";
    for (char ch : sent) {
        const auto b = static_cast<unsigned char>(ch);
        ASSERT_FALSE(b >= 0x80 && b <= 0x9F) << "C1 byte " << std::hex << int(b);
    }
    EXPECT_NE(sent.find("2;city-title\xdc"), std::string::npos) << "\u00dc as Latin-1's own byte";

    line.master.send("\x1b");
    ASSERT_TRUE(door.wait_exit(start_ms));
    EXPECT_EQ(door.exit_status, 27);
}

} // namespace
