// The custom door-information file through the real configuration reader: a configuration with
// CustomFileName and CustomFileLine lines, and the custom file in a BBS directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "door/kit/config/config_file.hpp"
#include "door/kit/config/custom_file.hpp"
#include "door/kit/kit_state.hpp"
#include "support/drop_dir.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// A temporary door directory (current while the test runs) with a BBS node directory in it.
class CustomFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::canonical(here_.path());
        fs::create_directory(dir_ / "node1");
        fresh_kit();
    }

    // A remote session started with the node directory as its drop-file path.
    void fresh_kit()
    {
        kit_ = std::make_unique<kit::Kit>();
        kit_->session.config_file_name = "ZANIBUS!.CFG";
        kit_->session.drop_file_path = (dir_ / "node1").string();
    }

    void write(const fs::path& name, const std::string& content)
    {
        testing_files::write_file((dir_ / name).string(), content);
    }

    // A configuration defining CUSTOM.TXT with one CustomFileLine per type, and that file in the
    // node directory; then the reader.
    void run(const std::vector<std::string>& types, const std::string& custom)
    {
        std::string cfg = "CustomFileName CUSTOM.TXT\r\n";
        for (const std::string& t : types)
            cfg += "CustomFileLine " + t + "\r\n";
        write("ZANIBUS!.CFG", cfg);
        write("node1/CUSTOM.TXT", custom);
        ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    }

    // The variables that change where drop files are searched, cleared for the test.
    drop_test::CleanEnvironment env_;
    testing_files::CurrentTempDir here_;
    fs::path dir_;
    std::unique_ptr<kit::Kit> kit_;
};

struct Row {
    const char* what;
    std::vector<std::string> types;   // the CustomFileLine values in order
    std::string custom;               // the custom file's bytes
    std::function<void(const kit::Kit&)> check;
};

// The documented edge cases and each line type, one row each.
TEST_F(CustomFileTest, EachLineTypeTakesItsValue)
{
    const Row rows[] = {
        {"port, speed and name", {"ComPort", "ModemBPS", "UserName"}, "2\r\n19200\r\nJOHN SMITH\r\n",
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.drop_file_type, kit::DropFileType::custom);
             EXPECT_EQ(k.session.port_number, 1);
             EXPECT_EQ(k.session.line_speed, 19200u);
             EXPECT_EQ(k.session.user_name, "John Smith"); }},
        {"ComPort 0 means no port", {"ComPort"}, "0\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.port_number, -1); }},
        {"FossilPort 0 is COM1", {"FossilPort"}, "0\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.port_number, 0); }},
        {"no ModemBPS: speed stays 0", {"UserName"}, "bob\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.line_speed, 0u); }},
        {"ModemBPS 115200", {"modembps"}, "115200\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.line_speed, 115200u); }},
        {"first and last name joined", {"UserFirstName", "UserLastName"}, "mary\no'neil-jones\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.user_name, "Mary O'neil-Jones"); }},
        {"the joined name stays within 35", {"UserFirstName", "UserLastName"},
         std::string(40, 'a') + "\n" + std::string(10, 'b') + "\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.user_name, "A" + std::string(33, 'a') + " "); }},
        {"MinutesLeft 1:30", {"MinutesLeft"}, "1:30\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.time_left, 90); }},
        {"SecondsLeft 5400", {"SecondsLeft"}, "5400\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.time_left, 90); }},
        {"SecondsLeft 59 adds none", {"SecondsLeft"}, "59\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.time_left, 0); }},
        {"HoursLeft and MinutesLeft add up", {"HoursLeft", "MinutesLeft"}, "1\n15\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.time_left, 75); }},
        {"no time line leaves 0 for the set-up to make 60", {"UserName"}, "x\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.time_left, 0); }},
        {"SecondsLeft m,s and h.m.s", {"SecondsLeft", "SecondsLeft"}, "2,125\n1.2;120\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.time_left, 4 + 64); }},
        {"MinutesLeft h:m:s takes h and m", {"MinutesLeft"}, "1:30:45\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.time_left, 90); }},
        {"HoursLeft takes the first number", {"HoursLeft"}, "  2:30\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.time_left, 120); }},
        {"a blank after the separator ends the time", {"MinutesLeft"}, "1: 30\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.time_left, 1); }},
        {"a time without a number adds nothing", {"MinutesLeft", "HoursLeft"}, "soon\n\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.time_left, 0); }},
        {"huge times saturate instead of going negative", {"HoursLeft", "HoursLeft"}, "999\n999\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.time_left, 32767); }},
        {"yes/no lines", {"PagePausing", "ANSI", "AVATAR", "RIP", "ScreenClearing"},
         "N\nNo\n  y\n\tTrue\n\n",
         [](const kit::Kit& k) {
             EXPECT_FALSE(k.session.page_pausing);
             EXPECT_FALSE(k.session.ansi_enabled);
             EXPECT_TRUE(k.session.avatar_enabled);
             EXPECT_TRUE(k.session.rip_enabled);
             EXPECT_FALSE(k.session.screen_clearing); }},
        {"Security Level 20", {"Security", "ScreenLength"}, "Level 20\n50 lines\n",
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.security_level, 20);
             EXPECT_EQ(k.session.screen_length, 50); }},
        {"an unknown type uses up its line", {"bogus", "UserName"}, "ALICE\nBOB\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.user_name, "Bob"); }},
        {"Ignore uses up its line", {"Ignore", "City"}, "x\nnew york\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.location, "New York"); }},
        {"starting values", {}, "",
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.drop_file_type, kit::DropFileType::custom);
             EXPECT_TRUE(k.session.ansi_enabled);
             EXPECT_FALSE(k.session.avatar_enabled);
             EXPECT_FALSE(k.session.rip_enabled);
             EXPECT_TRUE(k.session.page_pausing);
             EXPECT_TRUE(k.session.screen_clearing);
             EXPECT_EQ(k.session.screen_length, 23);
             EXPECT_EQ(k.session.time_left, 0);
             EXPECT_EQ(k.session.user_name, "Unknown User");
             EXPECT_EQ(k.session.location, "Unknown Location");
             EXPECT_EQ(k.session.security_level, 1);
             EXPECT_EQ(k.session.port_number, 0);
             EXPECT_EQ(k.session.line_speed, 0u); }},
        {"a file shorter than its definition", {"UserName", "Security", "City"}, "eve",
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.user_name, "Eve");
             EXPECT_EQ(k.session.security_level, 1);
             EXPECT_EQ(k.session.location, "Unknown Location"); }},
        {"lines cut at 254, the rest skipped", {"Security", "Security", "UserName"},
         std::string(253, 'a') + "7\n" + std::string(254, 'a') + "42\nzed\n",
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.security_level, 0);
             EXPECT_EQ(k.session.user_name, "Zed"); }},
        {"a semicolon is an ordinary character", {"UserName"}, "smith; john\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.user_name, "Smith; John"); }},
        {"a byte-order mark before the first line", {"ComPort", "UserName"}, "\xEF\xBB\xBF" "2\njohn smith\n",
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.port_number, 1);
             EXPECT_EQ(k.session.user_name, "John Smith"); }},
        {"... only there", {"UserName", "UserLastName"}, "john\n\xEF\xBB\xBF" "smith\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.user_name, "John \xEF\xBB\xBFsmith"); }},
        {"names cut to their lengths", {"UserName", "Alias", "City", "SystemName"},
         std::string(40, 'u') + "\n" + std::string(40, 'a') + "\n" + std::string(30, 'c') + "\n" +
             std::string(45, 's') + "\n",
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.user_name.size(), 34u);
             EXPECT_EQ(k.session.user_alias.size(), 35u);
             EXPECT_EQ(k.session.location.size(), 25u);
             EXPECT_EQ(k.session.system_name, std::string(39, 's')); }},
        {"sysop names, system name as written", {"SysopFirstName", "SysopLastName", "SystemName"},
         "JANE\nDOE\nthe BOARD\n",
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.sysop_name, "Jane Doe");
             EXPECT_EQ(k.session.system_name, "the BOARD"); }},
        {"SysopName cut to 38", {"SysopName"}, std::string(50, 'q') + "\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.sysop_name.size(), 38u); }},
        {"Node as the configuration's Node", {"Node"}, "node 7\n",
         [](const kit::Kit& k) { EXPECT_TRUE(k.config.node_given); EXPECT_EQ(k.config.node, 7); }},
        {"LocalMode yes drops the speed", {"ModemBPS", "LocalMode"}, "2400\nyes\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.line_speed, 0u); }},
        {"LocalMode no keeps it", {"ModemBPS", "LocalMode"}, "2400\nno\n",
         [](const kit::Kit& k) { EXPECT_EQ(k.session.line_speed, 2400u); }},
        {"LF, CR LF and a lone CR", {"UserName", "City", "SystemName"}, "ann\r\nrome\nA\rB\n",
         [](const kit::Kit& k) {
             EXPECT_EQ(k.session.user_name, "Ann");
             EXPECT_EQ(k.session.location, "Rome");
             EXPECT_EQ(k.session.system_name, "A\rB"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh_kit();
        run(row.types, row.custom);
        row.check(*kit_);
    }
}

TEST_F(CustomFileTest, LinesBeforeTheNameDoNothing)
{
    write("ZANIBUS!.CFG", "CustomFileLine UserName\nCustomFileName CUSTOM.TXT\nNode 3\nCustomFileLine Security\n");
    write("node1/CUSTOM.TXT", "5\nMALLORY\n");
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.security_level, 5);
    EXPECT_EQ(kit_->session.user_name, "Unknown User");
    EXPECT_EQ(kit_->config.node, 3);
}

TEST_F(CustomFileTest, NotOpenedInALocalSession)
{
    write("node1/CUSTOM.TXT", "BOB\n");
    write("ZANIBUS!.CFG", "LocalMode\nCustomFileName CUSTOM.TXT\nCustomFileLine UserName\n");
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.drop_file_type, kit::DropFileType::none);
    EXPECT_EQ(kit_->session.user_name, "");

    fresh_kit();
    kit_->session.force_local = true; // started without a drop-file path
    write("ZANIBUS!.CFG", "CustomFileName CUSTOM.TXT\nCustomFileLine UserName\n");
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.drop_file_type, kit::DropFileType::none);

    // LocalMode after the name is too late to stop it.
    fresh_kit();
    write("ZANIBUS!.CFG", "CustomFileName CUSTOM.TXT\nLocalMode\nCustomFileLine UserName\n");
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.drop_file_type, kit::DropFileType::custom);
    EXPECT_EQ(kit_->session.user_name, "Bob");
}

TEST_F(CustomFileTest, MissingFileLeavesTheStandardSearch)
{
    write("ZANIBUS!.CFG", "CustomFileName NOWHERE.TXT\nCustomFileLine UserName\n");
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.drop_file_type, kit::DropFileType::none);
    EXPECT_EQ(kit_->session.user_name, "");
    EXPECT_EQ(kit_->session.security_level, 0);
}

TEST_F(CustomFileTest, SecondNameWhileOpenIsIgnored)
{
    write("node1/ONE.TXT", "first\n");
    write("node1/TWO.TXT", "second\nthird\n");
    write("ZANIBUS!.CFG", "CustomFileName ONE.TXT\nCustomFileName TWO.TXT\nCustomFileLine UserName\n"
                          "CustomFileLine City\n");
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.user_name, "First");
    EXPECT_EQ(kit_->session.location, "Unknown Location");
}

TEST_F(CustomFileTest, NoReadingOnceTheConfigurationIsDone)
{
    write("node1/CUSTOM.TXT", "a\nb\n");
    write("ZANIBUS!.CFG", "CustomFileName CUSTOM.TXT\nCustomFileLine UserName\n");
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    // The file is closed and not written: a second run reads it from its start again.
    fresh_kit();
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.user_name, "A");
    EXPECT_EQ(testing_files::read_file((dir_ / "node1" / "CUSTOM.TXT").string()), "a\nb\n");
}

// Where the file is looked for: the BBS directory, the current one, then RA, QUICK, PCB, BBS.
TEST_F(CustomFileTest, SearchedInTheDropFilePlaces)
{
    fs::create_directories(dir_ / "ra");
    fs::create_directories(dir_ / "pcb");
    const std::string cfg = "CustomFileName info.dat\nCustomFileLine UserName\n";

    // Only in a directory named by PCB; QUICK names one without it.
    write("ZANIBUS!.CFG", cfg);
    write("pcb/INFO.DAT", "from pcb\n");
    ::setenv("QUICK", (dir_ / "ra").c_str(), 1);
    ::setenv("PCB", (dir_ / "pcb").c_str(), 1);
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.user_name, "From Pcb");

    // The current directory comes before the variables.
    fresh_kit();
    write("Info.Dat", "from here\n");
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.user_name, "From Here");

    // The BBS directory comes first.
    fresh_kit();
    write("node1/INFO.DAT", "from node\n");
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.user_name, "From Node");

    // A BBSDir line before the name moves the first place.
    fresh_kit();
    write("ra/info.dat", "from ra\n");
    write("ZANIBUS!.CFG", "BBSDir " + (dir_ / "ra").string() + "\n" + cfg);
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.user_name, "From Ra");
}

// The BBS passes the drop file's own path (its node directory holds the custom file beside it).
TEST_F(CustomFileTest, FoundBesideTheDropFileThePathNames)
{
    write("node1/DOOR.SYS", "not read\n");
    write("node1/CUSTOM.TXT", "from the node\n");
    write("CUSTOM.TXT", "from the door directory\n");
    write("ZANIBUS!.CFG", "CustomFileName custom.txt\nCustomFileLine UserName\n");
    for (const std::string& path : {(dir_ / "node1" / "DOOR.SYS").string(), (dir_ / "node1" / "door.sys").string(),
                                    std::string("node1/DOOR.SYS")}) {
        SCOPED_TRACE(path);
        fresh_kit();
        kit_->session.drop_file_path = path;
        ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
        EXPECT_EQ(kit_->session.drop_file_type, kit::DropFileType::custom);
        EXPECT_EQ(kit_->session.user_name, "From The Node");
    }
    // A path that names nothing is no directory to look in: the current one has it.
    fresh_kit();
    kit_->session.drop_file_path = (dir_ / "node1" / "missing" / "DOOR.SYS").string();
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.user_name, "From The Door Directory");
}

TEST_F(CustomFileTest, NameWithItsOwnDirectory)
{
    fs::create_directories(dir_ / "node1" / "extra");
    write("node1/extra/CUSTOM.TXT", "deep\n");
    write("ZANIBUS!.CFG", "CustomFileName extra/custom.txt\nCustomFileLine UserName\n");
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.user_name, "Deep");

    fresh_kit();
    write("ZANIBUS!.CFG", "CustomFileName " + (dir_ / "node1" / "extra" / "CUSTOM.TXT").string() +
                              "\nCustomFileLine UserName\n");
    kit_->session.drop_file_path = "/nonexistent";
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.user_name, "Deep");
}

TEST_F(CustomFileTest, DirectoryOfThatNameIsNoFile)
{
    fs::create_directories(dir_ / "node1" / "CUSTOM.TXT");
    write("CUSTOM.TXT", "here\n");
    write("ZANIBUS!.CFG", "CustomFileName CUSTOM.TXT\nCustomFileLine UserName\n");
    ASSERT_TRUE(kit::read_config_file(kit_->session, kit_->config));
    EXPECT_EQ(kit_->session.user_name, "Here");
}

TEST(CustomValues, TimeAndYesNo)
{
    struct TimeCase { const char* text; int count; int a, b, c; };
    const TimeCase times[] = {
        {"", 0, 0, 0, 0},        {"abc", 0, 0, 0, 0},      {"90", 1, 90, 0, 0},
        {" \t1:30", 2, 1, 30, 0}, {"1:2:3:4", 3, 1, 2, 3},  {"1:", 1, 1, 0, 0},
        {"1::2", 1, 1, 0, 0},    {"1 2", 1, 1, 0, 0},      {"65537", 1, 1, 0, 0},
        {"1;2,3", 3, 1, 2, 3},
    };
    for (const TimeCase& t : times) {
        kit::TimeValue v = kit::read_time_value(t.text);
        EXPECT_EQ(v.count, t.count) << t.text;
        EXPECT_EQ(v.numbers[0], t.a) << t.text;
        EXPECT_EQ(v.numbers[1], t.b) << t.text;
        EXPECT_EQ(v.numbers[2], t.c) << t.text;
    }
    for (const char* yes : {"Y", "Yes", "1", "t", "G", "g", " \ty"})
        EXPECT_TRUE(kit::read_yes_no(yes)) << yes;
    for (const char* no : {"N", "No", "0", "", "  ", "x", "-1"})
        EXPECT_FALSE(kit::read_yes_no(no)) << no;
}

} // namespace
