// The door as a process: a local session with the pty as its console, remote sessions with the
// caller on stdio and on a pty's device path, a caller that answers the cursor request or stays
// silent. The caller's bytes go through an independent terminal emulator; so does the console.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "support/pty_caller.hpp"
#include "support/temp_dir.hpp"
#include "support/vterm_screen.hpp"

namespace {

using testing_door::DoorProcess;
using testing_door::EmulatedTerminal;
using testing_door::TempDir;

constexpr std::uint8_t yellow = 0x0E, light_cyan = 0x0B, footer_colour = 0x03;

// An ANSI background: clears the screen, a frame on rows 1, 3, 18, 20 and 23 to 25, ends in
// cyan for the footers.
std::string ansi_frame()
{
    std::string f = "\x1b[0m\x1b[2J\x1b[H\x1b[1;34m";
    for (int row : {1, 3, 18, 20, 23, 24, 25})
        f += "\x1b[" + std::to_string(row) + ";1H" + std::string(79, '=');
    f += "\x1b[1;1HANSI-FRAME\x1b[0;36m";
    return f;
}

std::vector<std::string> long_joke()
{
    std::vector<std::string> joke = {"Der lange Witz"};
    for (int i = 1; i <= 20; ++i)
        joke.push_back("Zeile " + std::to_string(i) + (i == 2 ? " mit %s und %d" : ""));
    joke[4] = "`bright red`Rot und laut"; // text line 4, row 7
    return joke;
}

// A door directory: configuration, jokes, screens and, for a caller, a DOOR.SYS.
void prepare(const TempDir& dir, const std::string& config, const std::vector<std::vector<std::string>>& jokes,
             std::string_view graphics = "NG")
{
    dir.write("ZANIBUS!.CFG", config);
    testing_door::write_jokes(dir, jokes);
    dir.write("ZANIBUS!.ANS", ansi_frame() + std::string("\x1aSAUCE00 never sent"));
    dir.write("ZANIBUS!.ASC", "PLAIN-FRAME\r\n");
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 2, 38400, 45, graphics));
}

EmulatedTerminal render(const std::string& bytes, bool utf8)
{
    EmulatedTerminal vt(utf8);
    vt.feed(bytes);
    return vt;
}

std::string text_at(const EmulatedTerminal& vt, int row, int col, std::size_t len)
{
    return vt.row_text(row).substr(static_cast<std::size_t>(col - 1), len);
}

// The first page of long_joke as the caller's screen must show it at the "[RETURN]" pause.
void expect_first_page(const EmulatedTerminal& vt)
{
    EXPECT_EQ(text_at(vt, 2, 4, 14), "Der lange Witz");
    EXPECT_EQ(vt.attr_at(2, 4), yellow);
    EXPECT_EQ(text_at(vt, 4, 4, 7), "Zeile 1");
    EXPECT_EQ(vt.attr_at(4, 4), light_cyan);
    EXPECT_EQ(text_at(vt, 5, 4, 21), "Zeile 2 mit %s und %d"); // shown as stored
    EXPECT_EQ(text_at(vt, 7, 4, 13), "Rot und laut ");         // the code applied, not shown
    EXPECT_EQ(vt.attr_at(7, 4), 0x0C);
    EXPECT_EQ(text_at(vt, 17, 4, 8), "Zeile 14");
    EXPECT_EQ(text_at(vt, 19, 70, 8), "[RETURN]");
    EXPECT_EQ(vt.attr_at(19, 70), yellow);
    EXPECT_EQ(text_at(vt, 18, 1, 3), "==="); // row 18 belongs to the frame
    // Footers centred: column (80 - length) / 2 + 1, in the colour the screen file left.
    std::string row21 = vt.row_text(21), row22 = vt.row_text(22);
    std::size_t l1 = row21.find_last_not_of(' ') - row21.find_first_not_of(' ') + 1;
    EXPECT_EQ(row21.find_first_not_of(' '), (80 - l1) / 2) << row21;
    EXPECT_NE(row21.find("ZANIBUSS! V1.00"), std::string::npos);
    std::size_t l2 = row22.find_last_not_of(' ') - row22.find_first_not_of(' ') + 1;
    EXPECT_EQ(row22.find_first_not_of(' '), (80 - l2) / 2) << row22;
    EXPECT_EQ(vt.attr_at(21, static_cast<int>((80 - l1) / 2 + 3)), footer_colour);
}

void expect_second_page(const EmulatedTerminal& vt)
{
    EXPECT_EQ(text_at(vt, 2, 4, 14), "Der lange Witz"); // the title redrawn
    EXPECT_EQ(vt.attr_at(2, 4), yellow);
    EXPECT_EQ(text_at(vt, 4, 4, 8), "Zeile 15");
    EXPECT_EQ(text_at(vt, 9, 4, 8), "Zeile 20");
    EXPECT_EQ(text_at(vt, 10, 4, 5), "     ");
    EXPECT_EQ(text_at(vt, 19, 43, 35), "Noch einen = [RETURN], Ende = [ESC]");
    EXPECT_EQ(vt.attr_at(19, 43), yellow);
}

TEST(RemoteSession, CallerOnStdioSeesTheJokePageByPage)
{
    TempDir dir;
    prepare(dir, "SerialDevice stdio\r\n", {long_joke()});
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("[RETURN]", 5000)) << testing::PrintToString(door.tty.seen);
    door.tty.pump(100);
    EXPECT_EQ(door.tty.queries_seen, 1);
    EXPECT_NE(door.tty.seen.find("\x1b[6n\r    \r"), std::string::npos);
    EXPECT_NE(door.tty.seen.find("\r\x1b[!\r   \r"), std::string::npos);
    EXPECT_EQ(door.tty.seen.find("SAUCE00"), std::string::npos);
    expect_first_page(render(door.tty.seen, false));

    std::size_t mark = door.tty.seen.size();
    door.tty.send("\x1b"); // ESC at the page pause only goes on
    ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", 5000, mark));
    door.tty.pump(100);
    expect_second_page(render(door.tty.seen, false));

    mark = door.tty.seen.size();
    door.tty.send("x"); // any other key: another joke
    ASSERT_TRUE(door.tty.wait_for("[RETURN]", 5000, mark));
    door.tty.send("\r");
    ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", 5000, mark));
    EXPECT_FALSE(door.exited);
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(5000));
    EXPECT_EQ(door.exit_status, 27);
    // Node 2's log: the entry line through its pattern, "Joke shown" once per joke.
    std::string log = dir.read("ZANIBUS2.LOG");
    EXPECT_NE(log.find("John Smith enters via BBS"), std::string::npos) << log;
    std::size_t shown = 0;
    for (auto at = log.find("Joke shown"); at != std::string::npos; at = log.find("Joke shown", at + 1))
        ++shown;
    EXPECT_EQ(shown, 2u) << log;
}

TEST(RemoteSession, KeysTypedAheadAreTakenByTheNextWait)
{
    TempDir dir;
    prepare(dir, "SerialDevice stdio\r\n", {long_joke()}, "GR");
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("ANSI-FRAME", 5000));
    door.tty.send("\r\x1b"); // RETURN for the pause and ESC for the end prompt, typed at once
    ASSERT_TRUE(door.wait_exit(5000)) << testing::PrintToString(door.tty.seen);
    EXPECT_EQ(door.exit_status, 27);
    EXPECT_EQ(door.tty.queries_seen, 0); // GR in the drop file: ANSI known, only RIP asked
    EXPECT_NE(door.tty.seen.find("Ende = [ESC]"), std::string::npos);
}

TEST(RemoteSession, StdioTerminalIsRawWhileRunningAndRestoredAfter)
{
    TempDir dir;
    prepare(dir, "SerialDevice stdio\r\n", {{"Kurz", "Eine Zeile"}}, "GR");
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", 5000));
    int slave = ::open(::ptsname(door.tty.fd), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(5000));
    EXPECT_EQ(door.exit_status, 27);
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_NE(t.c_lflag & ICANON, 0u);
    EXPECT_NE(t.c_lflag & ECHO, 0u);
    ::close(slave);
}

TEST(RemoteSession, SilentTerminalGetsPlainTextAfterTwoWindows)
{
    TempDir dir;
    prepare(dir, "SerialDevice stdio\r\n", {{"Kurz", "Nur eine Zeile"}});
    DoorProcess door;
    door.tty.answer_cursor_query = false;
    // The two windows' length is checked on the kit's clock (terminal_detect_test) and measured
    // in the real program by bench_door_first_page; here the caller's side of them.
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("\x1b[6n", 3000));
    ASSERT_TRUE(door.tty.wait_for("PLAIN-FRAME", 5000));
    ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", 3000));
    // After the two queries the plain terminal gets no escape sequence at all.
    std::size_t after = door.tty.seen.find("\r\x1b[!\r   \r");
    ASSERT_NE(after, std::string::npos);
    EXPECT_EQ(door.tty.seen.find('\x1b', after + 3), std::string::npos);
    EXPECT_NE(door.tty.seen.find("Kurz\nNur eine Zeile\n"), std::string::npos);
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(5000));
    EXPECT_EQ(door.exit_status, 27);
}

TEST(RemoteSession, DevicePathCallerWithConsoleAndCarrierLoss)
{
    TempDir dir;
    testing_door::PtyPair line;
    prepare(dir, "SerialDevice " + line.slave_path + "\r\n", {long_joke()});
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
    ASSERT_TRUE(line.master.wait_for("[RETURN]", 5000)) << testing::PrintToString(line.master.seen);
    line.master.pump(100);
    expect_first_page(render(line.master.seen, false));
    // The local console mirrors the caller's screen, drawn cell by cell.
    door.tty.pump(300);
    EmulatedTerminal console = render(door.tty.seen, true);
    EXPECT_EQ(text_at(console, 2, 4, 14), "Der lange Witz");
    EXPECT_EQ(console.attr_at(2, 4), yellow);
    EXPECT_EQ(text_at(console, 19, 70, 8), "[RETURN]");
    // Cell by cell, the kit's model (as the console draws it) and the independent emulator
    // agree on what the caller sees above the status line.
    EmulatedTerminal caller = render(line.master.seen, false);
    int differing = 0;
    for (int row = 1; row <= 22; ++row)
        for (int col = 1; col <= 80; ++col) {
            // The emulator, not in UTF-8, folds the upper half of CP437 into 7 bits: there the
            // console's glyph must stand over some character, here exactly the same one.
            char32_t shown = console.char_at(row, col), got = caller.char_at(row, col);
            bool same_char = shown < 0x80 ? shown == got : got > U' ';
            if (!same_char || caller.attr_at(row, col) != console.attr_at(row, col)) {
                if (++differing < 5)
                    ADD_FAILURE() << "cell " << row << "," << col << ": " << std::hex << int(caller.char_at(row, col)) << " " << int(console.char_at(row, col)) << " " << int(caller.attr_at(row, col)) << " " << int(console.attr_at(row, col));
            }
        }
    EXPECT_EQ(differing, 0);

    // What the caller types are keys, never commands to the local terminal.
    std::size_t mark = door.tty.seen.size();
    line.master.send("\x1b]2;owned\x07\x1b[?1049l");
    door.tty.pump(500);
    EXPECT_EQ(door.tty.seen.find("owned", mark), std::string::npos);
    EXPECT_EQ(door.tty.seen.find("\x1b[?1049l", mark), std::string::npos);

    line.master.close_end(); // the caller hangs up
    ASSERT_TRUE(door.wait_exit(5000));
    EXPECT_EQ(door.exit_status, 1);
    EXPECT_NE(door.tty.seen.rfind("\x1b[?1049l"), std::string::npos); // console restored
}

// Node 12's directory, whose path cut after 59 characters is node 1's: the door reads and
// writes back node 12's file, named on the command line or by BBSDir, and leaves node 1's alone.
TEST(RemoteSession, LongDropPathsAreTakenWhole)
{
    for (bool by_bbs_dir : {false, true}) {
        SCOPED_TRACE(by_bbs_dir ? "BBSDir" : "command line");
        TempDir dir;
        const std::string nodes = dir.path + "/bbs/" + std::string(48 - dir.path.size(), 'n');
        const std::string node1 = nodes + "/node1", node12 = nodes + "/node12";
        ASSERT_EQ(node1.size(), 59u);
        prepare(dir, std::string("SerialDevice stdio\r\n") + (by_bbs_dir ? "BBSDir " + node12 + "\r\n" : ""),
                {{"Kurz", "Eine Zeile"}});
        ::unlink(dir.file("DOOR.SYS").c_str());
        const std::string one = testing_door::door_sys("NODE ONE", 1, 38400, 45, "GR");
        const std::string twelve = testing_door::door_sys("NODE TWELVE", 12, 38400, 45, "GR");
        for (const std::string& d : {dir.path + "/bbs", nodes, node1, node12})
            ASSERT_EQ(::mkdir(d.c_str(), 0700), 0) << d;
        testing_files::write_file(node1 + "/DOOR.SYS", one);
        testing_files::write_file(node12 + "/DOOR.SYS", twelve);

        DoorProcess door;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {by_bbs_dir ? std::string("node1") : node12 + "/DOOR.SYS"}, dir.path));
        ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", 5000)) << testing::PrintToString(door.tty.seen);
        door.tty.send("\x1b");
        ASSERT_TRUE(door.wait_exit(5000));
        EXPECT_EQ(door.exit_status, 27);
        EXPECT_NE(dir.read("ZANIBUS12.LOG").find("Node Twelve enters via BBS"), std::string::npos);
        EXPECT_FALSE(dir.exists("ZANIBUS1.LOG"));
        EXPECT_EQ(testing_files::read_file(node1 + "/DOOR.SYS"), one);
    }
}

// A drop-file path that names nothing the door can use ends it with the path named, and no other
// file (the door directory's DOOR.SYS here) is read or written in its place.
TEST(RemoteSession, UnusableDropPathIsNamedAndNothingElseIsRead)
{
    struct Case {
        const char* what;
        std::string arg;   // relative to the door directory unless absolute
        const char* reason;
    };
    const Case cases[] = {
        {"longer than any path the system takes", "/tmp/" + std::string(5000, 'x') + "/DOOR.SYS", "File name too long"},
        {"a node directory that is not there", "nodes/node13/DOOR.SYS", "No such file or directory"},
        {"a name longer than the file system takes", "nodes/" + std::string(300, 'n'), "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        prepare(dir, "SerialDevice stdio\r\n", {{"Kurz", "Eine Zeile"}});
        ASSERT_EQ(::mkdir(dir.file("nodes").c_str(), 0700), 0);
        const std::string door_dir_file = dir.read("DOOR.SYS");
        DoorProcess door;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {c.arg}, dir.path));
        ASSERT_TRUE(door.wait_exit(5000)) << testing::PrintToString(door.tty.seen);
        EXPECT_EQ(door.exit_status, 0);
        const std::string& seen = door.tty.seen;
        EXPECT_NE(seen.find(": Unable to read door information (drop) file."), std::string::npos) << seen.substr(0, 300);
        EXPECT_NE(seen.find(c.arg.substr(0, 200)), std::string::npos) << "the path is named";
        EXPECT_NE(seen.find(c.reason), std::string::npos) << seen.substr(seen.size() > 300 ? seen.size() - 300 : 0);
        EXPECT_EQ(dir.read("DOOR.SYS"), door_dir_file);
        EXPECT_FALSE(dir.exists("ZANIBUS2.LOG"));
    }
}

TEST(LocalSession, OnTheConsoleFromNamePromptToEsc)
{
    TempDir dir;
    prepare(dir, "", {long_joke()});
    dir.write("DOOR.SYS", testing_door::door_sys("NOT READ", 1, 38400, 45, "GR")); // no argument: unused
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("Your name:", 5000)) << testing::PrintToString(door.tty.seen);
    door.tty.send("Al\r");
    ASSERT_TRUE(door.tty.wait_for("[RETURN]", 5000));
    door.tty.pump(200);
    EXPECT_EQ(door.tty.queries_seen, 0); // a local session sends no queries
    EmulatedTerminal console = render(door.tty.seen, true);
    EXPECT_EQ(text_at(console, 2, 4, 14), "Der lange Witz");
    EXPECT_EQ(console.attr_at(2, 4), yellow);
    EXPECT_EQ(text_at(console, 4, 4, 7), "Zeile 1");
    EXPECT_EQ(console.attr_at(4, 4), light_cyan);
    std::size_t mark = door.tty.seen.size();
    door.tty.send("\r");
    ASSERT_TRUE(door.tty.wait_for("[ESC]", 5000, mark));
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(5000));
    EXPECT_EQ(door.exit_status, 27);
    EXPECT_NE(door.tty.seen.rfind("\x1b[?1049l"), std::string::npos); // terminal restored
    std::string log = dir.read("ZANIBUS1.LOG");
    if (!log.empty()) {
        EXPECT_NE(log.find("Al enters local"), std::string::npos) << log;
    }
}

TEST(LocalSession, EscapeSequencesInJokesNeverReachTheConsole)
{
    TempDir dir;
    prepare(dir, "", {{"Titel \x1b]2;owned\x07", "\x1b[?1049l\x1b" "c\x1b[5n Zeile"}});
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("Your name:", 5000));
    door.tty.send("\r");
    ASSERT_TRUE(door.tty.wait_for("[ESC]", 5000));
    door.tty.pump(200);
    EXPECT_EQ(door.tty.seen.find("\x1b]2;owned"), std::string::npos);
    EXPECT_EQ(door.tty.seen.find("\x1b" "c"), std::string::npos);
    EXPECT_EQ(door.tty.seen.find("\x1b[5n"), std::string::npos);
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(5000));
    EXPECT_EQ(door.exit_status, 27);
}

TEST(StartUp, FatalMessages)
{
    struct Case { const char* config; const char* message; };
    const Case cases[] = {
        {nullptr, "ZANIBUSS! V1.00: Unable to access configuration file.\n"},
        {"SerialDevice /nonexistent/ttyS9\r\n", "ZANIBUSS! V1.00: Serial port address is unknown, cannot continue.\n"},
        {"SerialDevice /dev/null\r\n", "ZANIBUSS! V1.00: No UART at specified port address, cannot continue.\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        prepare(dir, c.config ? c.config : "", {{"Kurz"}});
        if (!c.config)
            ::unlink(dir.file("ZANIBUS!.CFG").c_str());
        DoorProcess door;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
        ASSERT_TRUE(door.wait_exit(5000));
        EXPECT_EQ(door.exit_status, 0);
        std::string shown = door.tty.seen; // the pty turned each line feed into CR LF
        for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;)
            shown.erase(at, 1);
        EXPECT_NE(shown.find(c.message), std::string::npos) << testing::PrintToString(door.tty.seen);
    }
}

TEST(Joke, FilesThatCannotBeUsedEndTheDoorWithAMessage)
{
    TempDir dir;
    prepare(dir, "SerialDevice stdio\r\n", {});
    ::unlink(dir.file("zanibus!.idx").c_str());
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("zanibus!.idx", 5000)) << testing::PrintToString(door.tty.seen);
    door.tty.send("\r");
    ASSERT_TRUE(door.wait_exit(5000));
    EXPECT_EQ(door.exit_status, 0);
}

} // namespace
