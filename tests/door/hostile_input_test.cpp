// Hostile input: a caller's name and location holding control characters and escape sequences,
// from each drop file and from the custom file. The log keeps one line per entry, the local
// console shows the bytes as cells and never passes them to the terminal. And the write-back's
// temporary file: created exclusively in the drop file's own directory, so that nothing planted
// there is followed or overwritten.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "door/kit/drop/drop_files.hpp"
#include "door/kit/kit_state.hpp"
#include "platform/files.hpp"
#include "support/drop_dir.hpp"
#include "support/pty_caller.hpp"

namespace {

using testing_door::DoorProcess;
using testing_door::TempDir;

// Sequences that would retitle the sysop's window, reset the terminal, ask it for a report or
// ring its bell, and a line end that would forge a log entry.
const std::string hostile_name = "Eve\x1b]0;PWN\x07\x1b" "c\x1b[5n\r> 12:00:00  Forged";
const std::string hostile_place = "\x1b[6n\x1b]2;PWN\x07\x1b" "cX\nY";
const char* const planted[] = {"\x1b]0;", "\x1b]2;", "\x1b" "c", "\x1b[5n", "\x07", "Forged\r\n"};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A text file of the fixture's with some lines (1-based) replaced.
std::string with_lines(std::string_view fixture_name, std::vector<std::pair<std::size_t, std::string>> lines)
{
    std::vector<std::string> raw = drop_test::raw_lines(drop_test::fixture(fixture_name));
    for (auto& [n, text] : lines)
        raw.at(n - 1) = text + "\r\n";
    std::string out;
    for (const std::string& l : raw)
        out += l;
    return out;
}

struct SourceCase {
    const char* what;
    const char* file_name;
    std::string content;
    std::string config; // added to the configuration
};

std::vector<SourceCase> source_cases()
{
    return {
        {"DOOR.SYS", "DOOR.SYS", with_lines("DOOR.SYS.long", {{10, hostile_name}, {11, hostile_place}}), ""},
        {"DORINFO1.DEF", "DORINFO1.DEF",
         with_lines("DORINFO1.DEF", {{7, hostile_name}, {8, hostile_name}, {9, hostile_place}}), ""},
        {"CHAIN.TXT", "CHAIN.TXT", with_lines("CHAIN.TXT", {{2, hostile_name}, {3, hostile_name}}), ""},
        {"SFDOORS.DAT", "SFDOORS.DAT", with_lines("SFDOORS.DAT", {{2, hostile_name}, {32, hostile_place}}), ""},
        {"custom file", "HOSTILE.INF", hostile_name + "\r\n1\r\n38400\r\n45\r\n" + hostile_place + "\r\n",
         "CustomFileName HOSTILE.INF\r\nCustomFileLine UserName\r\nCustomFileLine ComPort\r\n"
         "CustomFileLine ModemBPS\r\nCustomFileLine MinutesLeft\r\nCustomFileLine City\r\n"},
    };
}

TEST(HostileNames, LogOneLinePerEntryConsoleCellsOnly)
{
    for (const SourceCase& c : source_cases()) {
        TempDir dir;
        testing_door::PtyPair line;
        dir.write("ZANIBUS!.CFG", "SerialDevice " + line.slave_path + "\r\n" + c.config);
        testing_door::write_jokes(dir, {{"Titel", "Eine Zeile"}});
        dir.write(c.file_name, c.content);
        DoorProcess door;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path)) << c.what;
        ASSERT_TRUE(line.master.wait_for("Ende = [ESC]", 10000))
            << c.what << ": " << testing::PrintToString(door.tty.seen);
        door.tty.pump(300); // the console is drawn, the status line with the name on it
        line.master.send("\x1b");
        ASSERT_TRUE(door.wait_exit(10000)) << c.what;

        // The name is on the console (the status line), as cells.
        EXPECT_NE(door.tty.seen.find("Eve\xE2\x86\x90]0;"), std::string::npos) // ESC as its glyph
            << c.what << ": " << testing::PrintToString(door.tty.seen);
        for (const char* seq : planted)
            EXPECT_EQ(door.tty.seen.find(seq), std::string::npos)
                << c.what << ": " << testing::PrintToString(std::string(seq)) << " reached the console";

        std::string log;
        for (int node = 0; node <= 9 && log.empty(); ++node) // the node the file names
            log = dir.read("ZANIBUS" + std::to_string(node) + ".LOG");
        ASSERT_FALSE(log.empty()) << c.what;
        std::vector<std::string> lines = lines_of(log);
        ASSERT_GE(lines.size(), 4u) << log;
        EXPECT_EQ(lines[0], "") << c.what;
        EXPECT_EQ(lines[1].rfind("----------  ", 0), 0u) << c.what;
        for (std::size_t i = 2; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind("> ", 0), 0u) << c.what << ": line " << i << " " << lines[i];
            for (char ch : lines[i])
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
                    << c.what << ": control byte in log line " << i;
        }
        EXPECT_NE(log.find(" entering door\r\n"), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(log.find("Forged\r\n"), std::string::npos) << c.what;
        EXPECT_NE(log.find("Exiting door\r\n"), std::string::npos) << c.what;
    }
}

// The path of every temporary file the write-back is about to create; a symbolic link to a
// victim outside is planted at the first one, and a plain file at the second.
std::vector<std::string> created;
std::string victim;
void plant(const std::string& path)
{
    created.push_back(path);
    if (created.size() == 1)
        (void)!::symlink(victim.c_str(), path.c_str());
    else if (created.size() == 2)
        drop_test::write_file(path, "planted");
}

TEST(WriteBackTemporary, ExclusiveInTheDropFilesDirectory)
{
    drop_test::CleanEnvironment env;
    drop_test::CurrentTempDir here;
    TempDir elsewhere;
    victim = elsewhere.file("victim");
    elsewhere.write("victim", "untouched");
    drop_test::make_dir("node2");
    drop_test::write_file("node2/DOOR.SYS", drop_test::fixture("DOOR.SYS.long"));

    kit::Kit k;
    k.session.drop_file_path = "node2";
    ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
    k.session.time_left = 3;
    created.clear();
    k.files.create = [](const std::string& path, unsigned mode) {
        plant(path);
        return kit::platform::real_file_system().create(path, mode);
    };
    const bool ok = kit::write_back_drop_file(k.session, k.drop, k.files);

    ASSERT_TRUE(ok);
    ASSERT_EQ(created.size(), 3u); // two names taken, the third one free
    for (const std::string& path : created)
        EXPECT_EQ(kit::platform::dir_part(path), here.path() + "/node2") << path;
    EXPECT_EQ(elsewhere.read("victim"), "untouched");
    struct stat st{};
    EXPECT_EQ(::lstat(created[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)); // what was planted is left as it was
    EXPECT_EQ(drop_test::read_file(created[1]), "planted");
    EXPECT_NE(::access(created[2].c_str(), F_OK), 0); // ours renamed away
    std::vector<std::string> lines = drop_test::raw_lines(drop_test::read_file("node2/DOOR.SYS"));
    ASSERT_GE(lines.size(), 19u);
    EXPECT_EQ(lines[18], "3\r\n");
}

} // namespace
