// The door run as a process for each drop-file format: the caller on stdio through a pty, ESC at
// the first joke, and the drop file on disk afterwards as the BBS will find it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/drop_dir.hpp"
#include "support/pty_caller.hpp"

namespace {

using drop_test::fixture;
using drop_test::raw_lines;
using drop_test::with_line;
using testing_door::DoorProcess;
using testing_door::TempDir;

constexpr int timeout_ms = 10000;

struct DoorDir {
    TempDir dir;
    explicit DoorDir(std::string_view extra_config = "")
    {
        dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n" + std::string(extra_config));
        testing_door::write_jokes(dir, {{"Der Titel", "Eine Zeile.", "Noch eine Zeile."}});
        std::filesystem::create_directory(dir.file("node1"));
    }
};

// Starts the door with `arg`, presses ESC at the first joke's prompt, waits for the end.
void run_and_leave(DoorProcess& door, const DoorDir& d, const std::string& arg)
{
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {arg}, d.dir.path));
    ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", timeout_ms)) << door.tty.seen;
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(timeout_ms)) << door.tty.seen;
    EXPECT_EQ(door.exit_status, 27) << door.tty.seen; // the ESC that ended the loop
}

// The lines of the file on disk against what the BBS wrote: the lines named hold the given
// values, the others are as they were.
void expect_lines(const std::string& written, const std::string& before,
                  const std::map<std::size_t, std::string>& changed)
{
    auto out = raw_lines(written);
    auto old = raw_lines(before);
    ASSERT_EQ(out.size(), old.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = changed.find(i + 1);
        EXPECT_EQ(out[i], c != changed.end() ? c->second + "\r\n" : old[i]) << "line " << i + 1;
    }
}

bool only_expected_files(const std::string& dir)
{
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with("."))
            return false; // a temporary file left behind
    return true;
}

TEST(DropProcess, DoorSysLongWithTheDoorTimeCap)
{
    // 45 minutes left, capped at 10 while the door runs; the BBS gets the 45 back.
    DoorDir d("MaximumDoorTime 10\r\n");
    const std::string before = with_line(fixture("DOOR.SYS.long"), 10, "john q smith");
    d.dir.write("node1/DOOR.SYS", before);
    DoorProcess door;
    run_and_leave(door, d, "node1");
    // Nothing the session did changed a line: the name too goes back as the BBS wrote it.
    expect_lines(d.dir.read("node1/DOOR.SYS"), before, {});
    EXPECT_TRUE(d.dir.exists("ZANIBUS3.LOG"));
    EXPECT_TRUE(only_expected_files(d.dir.file("node1")));
}

TEST(DropProcess, LowerCaseDoorSysShortNamedByItsPath)
{
    DoorDir d;
    // The BBS says no graphics, but the caller's terminal answers the door's ANSI probe.
    const std::string before = with_line(fixture("DOOR.SYS.short"), 20, "ng");
    d.dir.write("node1/door.sys", before);
    DoorProcess door;
    run_and_leave(door, d, d.dir.file("node1/DOOR.SYS"));
    expect_lines(d.dir.read("node1/door.sys"), before,
                 {{1, "COM2:"}, {4, "3"}, {5, "38400"}, {10, "JOHN Q SMITH"}, {11, "SPRINGFIELD, IL"},
                  {15, "50"}, {18, "2700"}, {19, "45"}, {20, "GR"}, {21, "24"}});
    EXPECT_FALSE(d.dir.exists("node1/DOOR.SYS"));
}

TEST(DropProcess, FiveLineDoorSys)
{
    DoorDir d;
    d.dir.write("node1/DOOR.SYS", fixture("DOOR.SYS.five"));
    DoorProcess door;
    run_and_leave(door, d, "node1");
    // Nothing changed in the session: the file comes back as it was, byte for byte.
    EXPECT_EQ(d.dir.read("node1/DOOR.SYS"), fixture("DOOR.SYS.five"));
}

TEST(DropProcess, ChainTxt)
{
    DoorDir d;
    // The seconds left without decimals: a session of less than a minute changes no minute,
    // so the line goes back as the BBS wrote it.
    const std::string before = with_line(fixture("CHAIN.TXT"), 16, "2700");
    d.dir.write("node1/CHAIN.TXT", before);
    DoorProcess door;
    run_and_leave(door, d, "node1");
    expect_lines(d.dir.read("node1/CHAIN.TXT"), before, {});
}

TEST(DropProcess, SfdoorsLayout)
{
    DoorDir d;
    const std::string before = with_line(fixture("SFDOORS.DAT"), 10, "true");
    d.dir.write("node1/SFFILE.DAT", before);
    DoorProcess door;
    run_and_leave(door, d, "node1");
    expect_lines(d.dir.read("node1/SFFILE.DAT"), before,
                 {{34, "FALSE"}});
}

TEST(DropProcess, FormatsThatAreNotWrittenBack)
{
    const std::pair<const char*, const char*> files[] = {
        {"DORINFO1.DEF", "DORINFO1.DEF"},
        {"CALLINFO.BBS", "CALLINFO.BBS"},
        {"door32.sys", "DOOR32.SYS"},
    };
    for (auto [name, fixture_name] : files) {
        DoorDir d;
        std::string text = fixture(fixture_name);
        if (std::string_view(name) == "door32.sys") // a package that leaves a handle of 0 on Linux
            text = with_line(text, 2, "0");
        d.dir.write(std::string("node1/") + name, text);
        DoorProcess door;
        run_and_leave(door, d, "node1");
        EXPECT_EQ(d.dir.read(std::string("node1/") + name), text) << name;
    }
}

// Synchronet's CALLINFO.BBS names the node on line 35: the door runs as that node and keeps
// that node's log, whatever TASK says.
TEST(DropProcess, CallinfoOfSynchronetNamesTheNode)
{
    DoorDir d;
    const std::string text = fixture("CALLINFO.BBS.sbbs");
    d.dir.write("node1/CALLINFO.BBS", text);
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {"node1"}, d.dir.path, {"TASK=2"}));
    ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", timeout_ms)) << door.tty.seen;
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(timeout_ms)) << door.tty.seen;
    EXPECT_NE(d.dir.read("ZANIBUS7.LOG").find("Heinz Mueller enters via BBS"), std::string::npos)
        << d.dir.read("ZANIBUS7.LOG");
    EXPECT_FALSE(d.dir.exists("ZANIBUS2.LOG"));
    EXPECT_FALSE(d.dir.exists("ZANIBUS1.LOG"));
    EXPECT_EQ(d.dir.read("node1/CALLINFO.BBS"), text);
}

TEST(DropProcess, ExitinfoWithDorinfo1)
{
    // The record says security level 100, DORINFO1.DEF says 20: the session's 20 goes back into
    // the record, and no other byte changes.
    DoorDir d;
    std::string record(2363, '\0');
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    record[691] = 100;
    record[692] = 0;
    d.dir.write("node1/EXITINFO.BBS", record);
    const std::string dorinfo = with_line(fixture("DORINFO1.DEF"), 11, "20");
    d.dir.write("node1/DORINFO1.DEF", dorinfo);
    DoorProcess door;
    run_and_leave(door, d, "node1");
    std::string expected = record;
    expected[691] = 20;
    EXPECT_EQ(d.dir.read("node1/EXITINFO.BBS"), expected);
    EXPECT_EQ(d.dir.read("node1/DORINFO1.DEF"), dorinfo);
}

TEST(DropProcess, ConfiguredBbsDirAndTheNodeOfDoorSys)
{
    // BBSDir wins over the command line's directory; DOOR.SYS line 4 wins over TASK, and the
    // log is named after the final node.
    DoorDir d("BBSDir configured\r\n");
    std::filesystem::create_directory(d.dir.file("configured"));
    d.dir.write("node1/CHAIN.TXT", fixture("CHAIN.TXT"));
    const std::string before = with_line(with_line(fixture("DOOR.SYS.short"), 4, "5"), 10, "john q smith");
    d.dir.write("configured/DOOR.SYS", before);
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {"node1"}, d.dir.path, {"TASK=3"}));
    ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", timeout_ms)) << door.tty.seen;
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(timeout_ms)) << door.tty.seen;
    EXPECT_TRUE(d.dir.exists("ZANIBUS5.LOG"));
    EXPECT_FALSE(d.dir.exists("ZANIBUS3.LOG"));
    EXPECT_EQ(d.dir.read("configured/DOOR.SYS"), before); // nothing changed: as the BBS wrote it
    EXPECT_EQ(d.dir.read("node1/CHAIN.TXT"), fixture("CHAIN.TXT"));
}

TEST(DropProcess, ConfigurationSavedWithAByteOrderMarkAndEmptyNames)
{
    // An editor's UTF-8 file: the mark before BBSDir, the names left empty to be filled in. The
    // configured directory is searched, and DOOR.SYS keeps its sysop's name.
    DoorDir d;
    d.dir.write("ZANIBUS!.CFG", "\xEF\xBB\xBF" "BBSDir configured\r\nSerialDevice stdio\r\n"
                                "SysopName ; your name\r\nSystemName\r\n");
    std::filesystem::create_directory(d.dir.file("configured"));
    const std::string before = fixture("DOOR.SYS.long");
    d.dir.write("configured/DOOR.SYS", before);
    DoorProcess door;
    run_and_leave(door, d, "node1");
    expect_lines(d.dir.read("configured/DOOR.SYS"), before, {});
}

TEST(DropProcess, BrokenDropFileStopsTheDoorAndSaysWhere)
{
    DoorDir d;
    d.dir.write("node1/DOOR.SYS", fixture("DOOR.SYS.30"));
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {"node1"}, d.dir.path));
    ASSERT_TRUE(door.wait_exit(timeout_ms)) << door.tty.seen;
    EXPECT_EQ(door.exit_status, 0);
    EXPECT_NE(door.tty.seen.find(": Unable to read door information (drop) file.\r\n"), std::string::npos)
        << door.tty.seen;
    EXPECT_NE(door.tty.seen.find("node1/DOOR.SYS: line 31: missing"), std::string::npos) << door.tty.seen;
    EXPECT_EQ(d.dir.read("node1/DOOR.SYS"), fixture("DOOR.SYS.30"));
    EXPECT_FALSE(d.dir.exists("ZANIBUS3.LOG"));
    EXPECT_FALSE(d.dir.exists("ZANIBUS1.LOG"));
}

} // namespace
