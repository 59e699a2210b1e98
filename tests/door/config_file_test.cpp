// The configuration file through the real reader on real files: line rules, every kind of value,
// finding the file, and the settings applied at the end of the set-up.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "door/kit/config/config_file.hpp"
#include "door/kit/kit_state.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// A fresh temporary directory made current for the test; the old directory comes back after.
class ConfigFileTest : public ::testing::Test {
protected:
    // Runs once here_ exists and its temporary directory is current. The path is made canonical
    // because the DoorDir tests compare dir_ with fs::current_path() and start_dir, and a symbolic
    // link in the temporary path would make equal directories look different.
    void SetUp() override
    {
        dir_ = fs::canonical(here_.path());
        kit_.session.program_name = "TEST";
        kit_.session.config_file_name = "ZANIBUS!.CFG";
        // A marker value: if it is still there after a read, no BBSDir line was accepted.
        kit_.session.drop_file_path = "/from/command/line";
    }
    // Gives the owner back the access that DirectoryOrUnreadableFileIsAnError takes from "locked".
    // The other tests have no such file, so the error goes into ec and is dropped instead of being
    // thrown. The members still live at this point, so the directory is still there.
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(dir_ / "locked", fs::perms::owner_all, ec);
    }

    // Joins the name to dir_ rather than relying on the current directory, which some tests
    // change. A directory inside the name, as in "etc/ZANIBUS!.CFG", has to be created first.
    void write(const fs::path& name, const std::string& content)
    {
        testing_files::write_file((dir_ / name).string(), content);
    }

    // Reads `content` as ZANIBUS!.CFG into a fresh kit.
    bool read(const std::string& content)
    {
        write("ZANIBUS!.CFG", content);
        return kit::read_config_file(kit_.session, kit_.config);
    }

    testing_files::CurrentTempDir here_;
    fs::path dir_;
    kit::Kit kit_;
};

// One case of the table: the bytes to read, whether the end step runs, and a check that sees the
// kit as const and so can only look at it.
struct Row {
    const char* what;                        // the line (or lines) in words
    // A std::string, so that a NUL can be part of the file. The row with one passes its length,
    // 15, because a plain literal would end at the NUL.
    std::string file;                        // the file's bytes
    // Set by the rows that look at values as they stand after the set-up, such as the inactivity
    // timeout, the chat colours with their defaults, and the names copied to the session.
    bool then_apply;                         // run the end-of-set-up step before checking
    std::function<void(const kit::Kit&)> check;
};

// The documented edge cases, and the other kinds of value, one row each.
TEST_F(ConfigFileTest, EachLineIsReadByItsKind)
{
    const std::string long300 = "SysopName " + std::string(246, 'a') + "SystemName " + std::string(33, 'b');
    const Row rows[] = {
        {"comment cut, trailing blanks removed", "Node 2 ; second node\r\n", false,
         [](const kit::Kit& k) { EXPECT_TRUE(k.config.node_given); EXPECT_EQ(k.config.node, 2); }},
        {"keywords ignore case", "bbsdir /bbs/node1\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.session.drop_file_path, "/bbs/node1"); }},
        {"keywords must be complete", "BBSDi /bbs\nNod 4\nNodes 5\n", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.drop_file_path, "/from/command/line");
             EXPECT_FALSE(k.config.node_given); }},
        {"text before the digits skipped, ports from 0", "SerialPort COM2\n", false,
         [](const kit::Kit& k) { EXPECT_TRUE(k.config.serial_port_given); EXPECT_EQ(k.config.serial_port, 2); }},
        {"a flag ignores its value", "LocalMode No\n", false,
         [](const kit::Kit& k) { EXPECT_TRUE(k.session.force_local); EXPECT_TRUE(k.config.local_mode); }},
        {"Node without a value is 0", "Node\n", false,
         [](const kit::Kit& k) { EXPECT_TRUE(k.config.node_given); EXPECT_EQ(k.config.node, 0); }},
        {"Node 0 is 0", "Node 0\n", false,
         [](const kit::Kit& k) { EXPECT_TRUE(k.config.node_given); EXPECT_EQ(k.config.node, 0); }},
        {"a node above 65535 is 65535", "Node 70000\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.node, 65535); }},
        {"a node beyond 32 bits is 65535 too", "Node 4294967296\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.node, 65535); }},
        {"InactivityTimeout 0 keeps 200", "InactivityTimeout 0\n", true,
         [](const kit::Kit& k) { EXPECT_EQ(k.session.inactivity_timeout, 200); }},
        {"InactivityTimeout above 32767 keeps 200", "InactivityTimeout 40000\n", true,
         [](const kit::Kit& k) { EXPECT_EQ(k.session.inactivity_timeout, 200); }},
        {"InactivityTimeout applied", "InactivityTimeout 300\n", true,
         [](const kit::Kit& k) { EXPECT_EQ(k.session.inactivity_timeout, 300); }},
        {"InactivityTimeout keeps its low 16 bits", "InactivityTimeout 65836\n", true,
         [](const kit::Kit& k) { EXPECT_EQ(k.session.inactivity_timeout, 300); }},
        {"MaximumDoorTime stored", "MaximumDoorTime 30\n", false,
         [](const kit::Kit& k) { EXPECT_TRUE(k.config.max_door_time_given); EXPECT_EQ(k.config.max_door_time, 30); }},
        {"MaximumDoorTime 1441 stored as written", "MaximumDoorTime 1441\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.max_door_time, 1441); }},
        {"MaximumDoorTime keeps its low 16 bits", "MaximumDoorTime 65566\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.max_door_time, 30); }},
        {"colour words", "ChatUserColour BRIGHT WHITE ON BLUE\n", true,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.chat_user_colour, 0x1F); }},
        {"BLACK keeps the default", "ChatUserColour BLACK\n", true,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.chat_user_colour, 0x0F); }},
        {"digits are no colour words", "ChatUserColour 15\n", true,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.chat_user_colour, 0x07); }},
        {"colour defaults", "", true,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.chat_user_colour, 0x0F);
             EXPECT_EQ(k.config.chat_sysop_colour, 0x0C);
             EXPECT_EQ(k.config.page_prompt_colour, 0x0F); }},
        {"the two other colours used", "chatsysopcolour flashing red\nPagePromptColour yellow on cyan\n", true,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.chat_sysop_colour, 0x84);
             EXPECT_EQ(k.config.page_prompt_colour, 0x36); }},
        {"colours with no effect are kept", "FileListOfflineColour RED\nPopupMenuHighKeyColour GREEN\n", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.file_list_colours[4], 0x04);
             EXPECT_EQ(k.config.popup_menu_colours[5], 0x02); }},
        {"PortIRQ 15 keeps the default", "PortIRQ 15\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.port_irq, 0); }},
        {"PortIRQ 5 taken", "PortIRQ 5\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.port_irq, 5); }},
        {"FIFOTriggerSize 16 counts as 4", "FIFOTriggerSize 16\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.fifo_trigger_size, 4); }},
        {"FIFOTriggerSize 14 taken", "FIFOTriggerSize 14\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.fifo_trigger_size, 14); }},
        {"two BBSDir lines: the second wins", "BBSDir /first\nBBSDir /second\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.session.drop_file_path, "/second"); }},
        {"a 300-character line is one line, its rest no line of its own", long300 + "\r\n", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.sysop_name, std::string(39, 'a'));
             EXPECT_FALSE(k.config.system_name_given); }},
        {"a 256-character line is one line", "SysopName " + std::string(246, 'c') + "\nNode 9\n", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.sysop_name, std::string(39, 'c'));
             EXPECT_EQ(k.config.node, 9); }},
        {"a lone CR cuts the line", "Node 3\rBBSDir /x\nSystemName Board\n", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.node, 3);
             EXPECT_FALSE(k.config.bbs_dir_given);
             EXPECT_EQ(k.config.system_name, "Board"); }},
        {"blanks and tabs around keyword and value", "\t  SysopName \t John   Smith \t \nNODE\t7", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.sysop_name, "John   Smith");
             EXPECT_EQ(k.config.node, 7); }},
        {"texts cut to their settings, paths taken whole", "SysopName " + std::string(50, 's') + "\nBBSDir /" +
             std::string(70, 'b') + "\nDoorDir /" + std::string(90, 'd') + "\nLogFileName " +
             std::string(90, 'l') + "\nPersonality " + std::string(40, 'p') + "\nSerialDevice /" +
             std::string(90, 'v') + "\nDisableDTR " + std::string(45, 'x') + "\nSwappingDir /" +
             std::string(100, 'w') + "\n", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.sysop_name.size(), 39u);
             EXPECT_EQ(k.session.drop_file_path, "/" + std::string(70, 'b'));
             EXPECT_EQ(k.config.door_dir, "/" + std::string(90, 'd'));
             EXPECT_EQ(k.session.log_file_name, std::string(90, 'l'));
             EXPECT_EQ(k.config.personality.size(), 32u);
             EXPECT_EQ(k.config.serial_device, "/" + std::string(90, 'v'));
             EXPECT_EQ(k.config.swapping_dir, "/" + std::string(100, 'w'));
             EXPECT_EQ(k.config.disable_dtr.size(), 39u); }},
        {"a path longer than a line of 256 is read to its line's end", "BBSDir /" + std::string(600, 'b') +
             " ; comment\r\nDoorDir /" + std::string(300, 'd') + "\nNode 3\n", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.drop_file_path, "/" + std::string(600, 'b'));
             EXPECT_EQ(k.config.door_dir, "/" + std::string(300, 'd'));
             EXPECT_EQ(k.config.node, 3); }},
        {"... and so is every other line", "SysopName " + std::string(246, 'a') + "Node 9\n", false,
         [](const kit::Kit& k) { EXPECT_FALSE(k.config.node_given); }},
        {"a line of 8192 characters is read whole", "DoorDir /" + std::string(8183, 'x') + "\r\nNode 4\n", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.door_dir, "/" + std::string(8183, 'x'));
             EXPECT_EQ(k.config.node, 4); }},
        {"a byte-order mark before the first keyword", "\xEF\xBB\xBFSerialDevice stdio\r\nNode 4\r\n", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.serial_device, "stdio");
             EXPECT_EQ(k.config.node, 4); }},
        {"a byte-order mark alone, or short of its three bytes", "\xEF\xBB\xBF", false,
         [](const kit::Kit& k) { EXPECT_FALSE(k.config.node_given); }},
        {"... two of its bytes are a keyword's", "\xEF\xBBNode 5\nNode 6", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.node, 6); }},
        {"... after the start it is a keyword's", "Node 1\n\xEF\xBB\xBFNode 2\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.node, 1); }},
        {"an empty SysopName or SystemName is no value", "SysopName ; set me\r\nSystemName   \r\n", true,
         [](const kit::Kit& k) {
             EXPECT_FALSE(k.config.sysop_name_given);
             EXPECT_FALSE(k.config.system_name_given);
             EXPECT_EQ(k.session.sysop_name, "");
             EXPECT_EQ(k.session.system_name, ""); }},
        {"... and keeps a name given before", "SysopName Jane Doe\nSysopName ;\nSystemName Board\nSystemName\n", true,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.sysop_name, "Jane Doe");
             EXPECT_EQ(k.session.system_name, "Board"); }},
        {"32-bit numbers", "LockedBPS 115200\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.locked_bps, 115200u); }},
        {"32-bit numbers keep their low bits", "LockedBPS 4294967297\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.locked_bps, 1u); }},
        {"LockedBPS 0 runs without the port", "LockedBPS\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.locked_bps, 0u); }},
        {"hex numbers", "PortAddress 2F8\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.port_address, 0x2F8); }},
        {"buffer sizes, 0 keeps the default", "ReceiveBuffer 0\nTransmitBuffer 8192\n", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.receive_buffer, 256);
             EXPECT_EQ(k.config.transmit_buffer, 8192); }},
        {"every flag", "DisableLogging\nSwappingDisable\nSwappingNoEMS\nNoFossil\nNoFIFO\nNoDTRDisable\n", false,
         [](const kit::Kit& k) {
             EXPECT_TRUE(k.config.logging_disabled);
             EXPECT_TRUE(k.config.swapping_disable);
             EXPECT_TRUE(k.config.swapping_no_ems);
             EXPECT_TRUE(k.config.no_fossil);
             EXPECT_TRUE(k.config.no_fifo);
             EXPECT_TRUE(k.config.no_dtr_disable);
             EXPECT_FALSE(k.session.force_local); }},
        {"settings with no effect are kept", "MondayPagingHours 08:00 22:00\nPageDuration 12\nSwappingDir /tmp/swap\n", false,
         [](const kit::Kit& k) {
             EXPECT_EQ(k.config.paging_hours[1], "08:00 22:00");
             EXPECT_EQ(k.config.page_duration, 12);
             EXPECT_EQ(k.config.swapping_dir, "/tmp/swap"); }},
        {"the serial device of this platform", "SerialDevice stdio\n", false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.serial_device, "stdio"); }},
        {"unknown keywords and junk passed over", "Frobnicate 12\n\x01\x02\xff\n;;;\n   \n=Node 5\n", false,
         [](const kit::Kit& k) { EXPECT_FALSE(k.config.node_given); }},
        {"an empty file gives the defaults", "", true,
         [](const kit::Kit& k) {
             EXPECT_FALSE(k.config.node_given);
             EXPECT_EQ(k.session.drop_file_path, "/from/command/line");
             EXPECT_EQ(k.session.inactivity_timeout, 200);
             EXPECT_EQ(k.config.locked_bps, 1u);
             EXPECT_EQ(k.session.log_file_name, "DOOR.LOG"); }},
        {"a file of comments gives the defaults", "; nothing\n  ; here\r\n", false,
         [](const kit::Kit& k) { EXPECT_FALSE(k.config.node_given); EXPECT_FALSE(k.session.force_local); }},
        {"a NUL inside a value stays", std::string("SystemName A\0B\n", 15), false,
         [](const kit::Kit& k) { EXPECT_EQ(k.config.system_name, std::string("A\0B", 3)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        kit_ = kit::Kit{};
        kit_.session.config_file_name = "ZANIBUS!.CFG";
        kit_.session.drop_file_path = "/from/command/line";
        ASSERT_TRUE(read(row.file));
        if (row.then_apply)
            kit::apply_config_at_end_of_setup(kit_.session, kit_.config);
        row.check(kit_);
    }
}

// Calls the colour reader directly, without a file. The result is a text attribute: the low three
// bits are the foreground, 0x08 is bright, the next three bits are the background, and 0x80 is
// flashing.
TEST(ColourValue, WordsMakeAnAttribute)
{
    struct Case { const char* value; std::uint8_t attr; };
    // The first colour is the foreground and later ones the background, with or without ON, the
    // last one winning: "red green blue" gives 4 and 1, so 0x14. Bright may follow its colour.
    // Unknown words such as BRIGHTER are passed over, and with no colour word the result is 0x07.
    // BLACK gives 0x00, the value for which the end step keeps a setting's default.
    const Case cases[] = {
        {"BRIGHT WHITE ON BLUE", 0x1F}, {"YELLOW", 0x06}, {"BRIGHT YELLOW", 0x0E},
        {"FLASHING RED", 0x84}, {"", 0x07}, {"nothing here", 0x07}, {"BLACK", 0x00},
        {"BLACK ON BLACK", 0x00}, {"brown on grey", 0x76}, {"red green blue", 0x14},
        {"WHITE BRIGHT", 0x0F}, {"\tcyan\t\tON  magenta ", 0x53}, {"BRIGHTER RED", 0x04},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::read_colour_value(c.value), c.attr) << "value: " << c.value;
}

// A line longer than any the door reads is refused, with the file and the line: neither it nor
// its remainder takes effect, and the reading goes no further.
TEST_F(ConfigFileTest, ALineTooLongIsRefusedWithTheFileAndTheLine)
{
    struct Case {
        const char* what;
        std::string file;
        const char* error;
    };
    const Case cases[] = {
        {"a path and a keyword of its own on one line", "Node 2\nDoorDir /" + std::string(8183, 'x') + "InactivityTimeout 1\n",
         "ZANIBUS!.CFG: line 2: longer than 8192 characters"},
        {"a line without a line end", "BBSDir /" + std::string(20000, 'b'), "ZANIBUS!.CFG: line 1: longer than 8192 characters"},
        {"a comment", "Node 2\r\n\r\n;" + std::string(8192, ';') + "\r\nNode 3\r\n",
         "ZANIBUS!.CFG: line 3: longer than 8192 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit_ = kit::Kit{};
        kit_.session.config_file_name = "ZANIBUS!.CFG";
        kit_.session.drop_file_path = "/from/command/line";
        EXPECT_FALSE(read(c.file));
        EXPECT_EQ(kit_.config.error, c.error);
        EXPECT_FALSE(kit_.config.inactivity_timeout_given);
        EXPECT_FALSE(kit_.config.door_dir_given);
        EXPECT_FALSE(kit_.config.bbs_dir_given);
        EXPECT_NE(kit_.config.node, 3);
    }
}

TEST_F(ConfigFileTest, MissingFileIsAnError)
{
    EXPECT_FALSE(kit::read_config_file(kit_.session, kit_.config));
}

TEST_F(ConfigFileTest, EmptyNameMeansDoorCfgAndMissingIsNoError)
{
    kit_.session.config_file_name.clear();
    EXPECT_TRUE(kit::read_config_file(kit_.session, kit_.config));
    EXPECT_FALSE(kit_.config.node_given);
    write("door.cfg", "Node 6\n");
    EXPECT_TRUE(kit::read_config_file(kit_.session, kit_.config));
    EXPECT_EQ(kit_.config.node, 6);
}

TEST_F(ConfigFileTest, FoundWithoutRegardToCase)
{
    write("zanibus!.cfg", "Node 4\n");
    EXPECT_TRUE(kit::read_config_file(kit_.session, kit_.config));
    EXPECT_EQ(kit_.config.node, 4);
}

TEST_F(ConfigFileTest, NameWithDirectoryFallsBackToItsLastPart)
{
    kit_.session.config_file_name = "/no/such/place/ZANIBUS!.CFG";
    write("Zanibus!.Cfg", "Node 8\n");
    EXPECT_TRUE(kit::read_config_file(kit_.session, kit_.config));
    EXPECT_EQ(kit_.config.node, 8);

    fs::create_directory(dir_ / "etc");
    write("etc/ZANIBUS!.CFG", "Node 11\n");
    kit_.session.config_file_name = (dir_ / "etc" / "zanibus!.CFG").string();
    EXPECT_TRUE(kit::read_config_file(kit_.session, kit_.config));
    EXPECT_EQ(kit_.config.node, 11);
}

TEST_F(ConfigFileTest, DirectoryOrUnreadableFileIsAnError)
{
    fs::create_directory(dir_ / "ZANIBUS!.CFG");
    EXPECT_FALSE(kit::read_config_file(kit_.session, kit_.config));
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    kit_.session.config_file_name = "locked";
    write("locked", "Node 2\n");
    fs::permissions(dir_ / "locked", fs::perms::none);
    EXPECT_FALSE(kit::read_config_file(kit_.session, kit_.config));
    EXPECT_FALSE(kit_.config.node_given);
}

TEST_F(ConfigFileTest, HeldBackSettingsWinOverTheDropFile)
{
    ASSERT_TRUE(read("SysopName Jane Doe\nSystemName The Board\nLogFileName MY.LOG\n"));
    kit_.session.sysop_name = "From Drop";
    kit_.session.system_name = "From Drop";
    kit::apply_config_at_end_of_setup(kit_.session, kit_.config);
    EXPECT_EQ(kit_.session.sysop_name, "Jane Doe");
    EXPECT_EQ(kit_.session.system_name, "The Board");
    EXPECT_EQ(kit_.session.log_file_name, "MY.LOG");

    kit_ = kit::Kit{};
    kit_.session.config_file_name = "ZANIBUS!.CFG";
    ASSERT_TRUE(read("Node 1\n"));
    kit_.session.sysop_name = "From Drop";
    kit::apply_config_at_end_of_setup(kit_.session, kit_.config);
    EXPECT_EQ(kit_.session.sysop_name, "From Drop");

    // Empty names, as a sample file leaves them to be filled in, keep the drop file's.
    kit_ = kit::Kit{};
    kit_.session.config_file_name = "ZANIBUS!.CFG";
    ASSERT_TRUE(read("SysopName ; your name here\nSystemName ; your board\n"));
    kit_.session.sysop_name = "From Drop";
    kit_.session.system_name = "Drop Board";
    kit::apply_config_at_end_of_setup(kit_.session, kit_.config);
    EXPECT_EQ(kit_.session.sysop_name, "From Drop");
    EXPECT_EQ(kit_.session.system_name, "Drop Board");
}

TEST_F(ConfigFileTest, DoorDirIsEnteredAndLeftAgain)
{
    fs::create_directories(dir_ / "doors" / "joke");
    struct Case { std::string value; fs::path expected; };
    const Case cases[] = {
        {(dir_ / "doors" / "joke").string() + "/", dir_ / "doors" / "joke"},
        {"doors/joke", dir_ / "doors" / "joke"},
        {"/", "/"},
        {(dir_ / "no-such-dir").string(), dir_},
        {"", dir_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        kit_ = kit::Kit{};
        kit_.session.config_file_name = "ZANIBUS!.CFG";
        ASSERT_TRUE(read("DoorDir " + c.value + "\n"));
        EXPECT_EQ(kit_.config.start_dir, dir_.string());
        kit::apply_config_at_end_of_setup(kit_.session, kit_.config);
        EXPECT_EQ(fs::current_path(), c.expected);
        kit::restore_start_directory(kit_.config);
        EXPECT_EQ(fs::current_path(), dir_);
    }
}

TEST_F(ConfigFileTest, NoDoorDirChangesNothing)
{
    ASSERT_TRUE(read("Node 1\n"));
    kit::apply_config_at_end_of_setup(kit_.session, kit_.config);
    fs::create_directory(dir_ / "elsewhere");
    fs::current_path(dir_ / "elsewhere");
    kit::restore_start_directory(kit_.config);
    EXPECT_EQ(fs::current_path(), dir_ / "elsewhere");
}

TEST_F(ConfigFileTest, HugeAndBinaryFilesDoNotHurt)
{
    // Two million letters in lines of 1000, which the reader takes in pieces of at most 256, with
    // LF after every third line and CR LF after the others. The last line has no newline, and its
    // Node shows that the reader kept its place to the end.
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += std::string(1000, static_cast<char>('A' + i % 26)) + (i % 3 ? "\r\n" : "\n");
    big += "Node 12";
    ASSERT_TRUE(read(big));
    EXPECT_EQ(kit_.config.node, 12);

    // 7919 is odd, so the low byte runs through all 256 values in each 256 steps, NUL, CR and LF
    // included. The largest product is below 800 million and fits an int. Just the success of the
    // read is checked, not any setting.
    std::string binary;
    for (int i = 0; i < 100000; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    kit_ = kit::Kit{};
    kit_.session.config_file_name = "ZANIBUS!.CFG";
    EXPECT_TRUE(read(binary));
}

} // namespace

namespace {

std::string read_whole(const fs::path& path) { return testing_files::read_file(path.string()); }

// The sample shipped for `make run` sets nothing; with its example lines switched on, each of
// them is a keyword of the reader.
TEST_F(ConfigFileTest, SampleFileReadsAsDocumented)
{
    const std::string sample = read_whole(fs::path(SOURCE_DIR) / "data" / "ZANIBUS!.CFG");
    // An empty text would also read without error and give the defaults, so the checks below would
    // pass without testing the sample.
    ASSERT_FALSE(sample.empty());
    ASSERT_TRUE(read(sample));
    EXPECT_FALSE(kit_.config.node_given);
    EXPECT_FALSE(kit_.session.force_local);
    EXPECT_FALSE(kit_.config.door_dir_given);
    EXPECT_EQ(kit_.session.drop_file_path, "/from/command/line");

    std::string on;
    std::size_t keywords = 0;
    std::istringstream lines(sample);
    for (std::string line; std::getline(lines, line);) {
        // A semicolon with a capital right behind it marks an example setting; one followed by a
        // blank is prose and stays a comment. The cast is needed because isupper is undefined for
        // negative char values, which bytes above 127 can be.
        if (line.size() > 1 && line[0] == ';' && std::isupper(static_cast<unsigned char>(line[1]))) {
            line.erase(0, 1);
            ++keywords;
        }
        // getline removes just the LF, so a CR at the end of a line stays and the line endings
        // survive the rebuild.
        on += line + "\n";
    }
    // Guards the pattern above: if the sample's layout changed, few lines would be switched on and
    // the second read would prove little.
    EXPECT_GE(keywords, 50u);
    kit_ = kit::Kit{};
    kit_.session.config_file_name = "ZANIBUS!.CFG";
    ASSERT_TRUE(read(on));
    // Spot checks across the kinds of value: numbers, paths, a flag, hex, colours and text. Entry
    // 5 of the popup colours is 6 on a background of 7, thus 0x76.
    EXPECT_TRUE(kit_.config.node_given);
    EXPECT_EQ(kit_.session.drop_file_path, "/var/lib/bbs/node1");
    EXPECT_TRUE(kit_.session.force_local);
    EXPECT_EQ(kit_.config.sysop_name, "Sysop");
    EXPECT_EQ(kit_.config.max_door_time, 30);
    EXPECT_EQ(kit_.config.serial_device, "stdio");
    EXPECT_EQ(kit_.config.port_address, 0x3F8);
    EXPECT_EQ(kit_.config.chat_sysop_colour, 0x0C);
    EXPECT_EQ(kit_.config.popup_menu_colours[5], 0x76);
    EXPECT_EQ(kit_.config.paging_hours[6], "09:00 22:00");
    EXPECT_EQ(kit_.config.custom_file_name, "MYBBS.INF");
    EXPECT_TRUE(kit_.config.no_dtr_disable);
}

} // namespace

namespace {

// SerialPort and LockedBPS as the channel is about to be opened.
TEST_F(ConfigFileTest, SerialSettingsReplaceTheDropFilesPortAndSpeed)
{
    struct Case {
        const char* lines;
        bool local;
        std::uint32_t speed_before;
        std::int16_t port;
        std::uint32_t speed;
    };
    const Case cases[] = {
        {"", false, 19200, 1, 19200},
        {"SerialPort 3\n", false, 19200, 3, 19200},
        {"LockedBPS 1\n", false, 19200, 1, 19200},
        {"LockedBPS 57600\n", false, 19200, 1, 57600},
        {"LockedBPS 0\n", false, 19200, 1, 0},
        {"LockedBPS 57600\nSerialPort 2\n", false, 0, 1, 0},  // a local caller stays local
        {"LockedBPS 57600\nSerialPort 2\n", true, 0, 1, 0},   // so does a local session
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        kit_ = kit::Kit{};
        kit_.session.config_file_name = "ZANIBUS!.CFG";
        ASSERT_TRUE(read(c.lines));
        kit_.session.force_local = c.local;
        kit_.session.port_number = 1;
        kit_.session.line_speed = c.speed_before;
        kit_.session.drop_line_speed = c.speed_before;
        kit::apply_serial_settings(kit_.session, kit_.config);
        EXPECT_EQ(kit_.session.port_number, c.port);
        EXPECT_EQ(kit_.session.line_speed, c.speed);
        EXPECT_EQ(kit_.session.drop_line_speed, c.speed_before);
    }
}

} // namespace
