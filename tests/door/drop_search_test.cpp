// Which drop file is taken: the node number, the node's DORINFO name, the path naming a file or
// a directory, the order of the directories and of the search list, and the ten-second rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "door/kit/drop/drop_files.hpp"
#include "door/kit/kit_state.hpp"
#include "support/drop_dir.hpp"

namespace {

using drop_test::fixture;
using drop_test::make_dir;
using drop_test::set_mtime;
using drop_test::write_file;

// All file times are offsets from this one, so the age differences the search compares come from
// the test and not from how fast it writes its files.
constexpr std::int64_t t0 = 1'800'000'000; // a time stamp in 2027

class DropSearch : public ::testing::Test {
protected:
    drop_test::CleanEnvironment env;
    drop_test::CurrentTempDir dir;
    kit::Kit kit;

    void SetUp() override { kit.session.program_name = "zanibuss"; }

    // A fixture written under a name, with a modification time.
    void put(const std::string& path, std::string_view fixture_name, std::int64_t mtime = t0)
    {
        write_file(path, fixture(fixture_name));
        set_mtime(path, mtime);
    }
    // An EXITINFO.BBS of the base form with the DORINFO1.DEF it needs.
    void put_exitinfo(const std::string& dir_path, std::int64_t mtime)
    {
        write_file(dir_path + "/EXITINFO.BBS", std::string(476, '\0'));
        set_mtime(dir_path + "/EXITINFO.BBS", mtime);
        put(dir_path + "/DORINFO1.DEF", "DORINFO1.DEF", t0 - 1000);
    }
    kit::DropFileType read()
    {
        EXPECT_TRUE(kit::read_drop_file(kit.session, kit.drop, kit.config)) << kit.drop.error;
        return kit.session.drop_file_type;
    }
};

TEST(DropNode, DorinfoNames)
{
    // Nodes 0 to 9 give a digit and 10 to 35 a letter: 12 is the third letter, C, and 35 is Z.
    // From 36 on no single character is left, so the name falls back to DORINFO1.DEF.
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0, "DORINFO0.DEF"}, {1, "DORINFO1.DEF"}, {9, "DORINFO9.DEF"}, {10, "DORINFOA.DEF"},
        {12, "DORINFOC.DEF"}, {35, "DORINFOZ.DEF"}, {36, "DORINFO1.DEF"}, {65535, "DORINFO1.DEF"},
    };
    for (auto [node, name] : cases)
        EXPECT_EQ(kit::dorinfo_name(node), name) << node;
    // And back, for every node that has a name of its own; ENiGMA½ writes the letters in lower case.
    for (std::uint16_t node = 0; node <= 35; ++node)
        EXPECT_EQ(kit::node_of_dorinfo_name("/bbs/drop/" + kit::dorinfo_name(node)), node);
    // The 12 comes from the letter, 10 for "a" plus 2, and not from the directory that happens to
    // be called node12.
    EXPECT_EQ(kit::node_of_dorinfo_name("node12/dorinfoc.def"), 12);
    // One letter or digit must stand between DORINFO and .DEF, with nothing before the name: none,
    // two, a sign or a prefix gives no node.
    for (const char* other : {"DORINFO.DEF", "DORINFO12.DEF", "DORINFO#.DEF", "DOOR.SYS", "XDORINFO1.DEF"})
        EXPECT_FALSE(kit::node_of_dorinfo_name(other)) << other;
}

TEST(DropNode, TaskThenConfigurationThenOne)
{
    drop_test::CleanEnvironment env;
    struct Case {
        const char* task;     // nullptr: unset
        bool node_given;
        std::uint16_t config_node;
        std::uint16_t preset;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"3", true, 7, 0, 3},
        {"  12xyz", false, 0, 0, 12},
        {"99999", false, 0, 0, 65535},
        {nullptr, true, 7, 0, 7},
        {nullptr, false, 0, 0, 1},
        {nullptr, false, 0, 4, 4},
        {"", true, 6, 0, 6}, // an empty TASK counts as unset
    };
    for (const Case& c : cases) {
        if (c.task)
            ::setenv("TASK", c.task, 1);
        else
            ::unsetenv("TASK");
        kit::Kit k;
        k.config.node_given = c.node_given;
        k.config.node = c.config_node;
        k.session.node_number = c.preset;
        kit::work_out_node_number(k.session, k.config);
        EXPECT_EQ(k.session.node_number, c.expected) << (c.task ? c.task : "(unset)");
    }
}

TEST_F(DropSearch, DoorSysLine4ReplacesTask)
{
    ::setenv("TASK", "3", 1);
    kit::work_out_node_number(kit.session, kit.config);
    auto lines = drop_test::raw_lines(fixture("DOOR.SYS.short"));
    lines[3] = "5\r\n";
    std::string text;
    for (auto& l : lines)
        text += l;
    write_file("DOOR.SYS", text);
    read();
    EXPECT_EQ(kit.session.node_number, 5);
}

TEST_F(DropSearch, NodeDorinfoBeforeDorinfo1)
{
    kit.session.node_number = 12;
    put("DORINFOC.DEF", "DORINFOC.DEF");
    put("DORINFO1.DEF", "DORINFO1.DEF");
    EXPECT_EQ(read(), kit::DropFileType::dorinfo);
    EXPECT_EQ(kit.session.drop_file_name, "./DORINFOC.DEF");
    EXPECT_EQ(kit.session.user_name, "Node Twelve");

    // Once the node's own file is chosen, DORINFO1.DEF is not looked at, however new.
    set_mtime("DORINFO1.DEF", t0 + 100);
    // The 100 seconds are far more than the lead that lets a newer file win in TenSecondRule, yet
    // the node's own file stays chosen.
    read();
    EXPECT_EQ(kit.session.drop_file_name, "./DORINFOC.DEF");
}

TEST_F(DropSearch, Dorinfo1ForANodeWithoutItsOwnFile)
{
    kit.session.node_number = 12;
    put("DORINFO1.DEF", "DORINFO1.DEF");
    read();
    EXPECT_EQ(kit.session.drop_file_name, "./DORINFO1.DEF");
}

TEST_F(DropSearch, TenSecondRule)
{
    struct Case {
        const char* what;
        std::int64_t door_sys_later_by; // seconds after EXITINFO.BBS
        kit::DropFileType expected;
    };
    const Case cases[] = {
        {"same time", 0, kit::DropFileType::exitinfo_base},
        {"6 seconds later", 6, kit::DropFileType::exitinfo_base},
        {"10 seconds later", 10, kit::DropFileType::exitinfo_base},
        {"11 seconds later", 11, kit::DropFileType::door_sys_short},
        {"12 seconds later", 12, kit::DropFileType::door_sys_short},
        {"EXITINFO.BBS newer", -3600, kit::DropFileType::exitinfo_base},
    };
    for (const Case& c : cases) {
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        put_exitinfo(".", t0);
        put("DOOR.SYS", "DOOR.SYS.short", t0 + c.door_sys_later_by);
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << c.what << ": " << k.drop.error;
        EXPECT_EQ(k.session.drop_file_type, c.expected) << c.what;
    }
}

TEST_F(DropSearch, NewestOfSeveralAndTheEarlierPlaceOnATie)
{
    put("CALLINFO.BBS", "CALLINFO.BBS", t0 + 100);
    put("CHAIN.TXT", "CHAIN.TXT", t0);
    // Only 5 seconds newer than CALLINFO.BBS, so the earlier entry is kept, although the lead over
    // CHAIN.TXT is 105 seconds.
    put("SFSYSOP.DAT", "SFDOORS.DAT", t0 + 105);
    EXPECT_EQ(read(), kit::DropFileType::callinfo);
    // Now 111 - 100 = 11 seconds newer than CALLINFO.BBS, just past the limit.
    set_mtime("SFSYSOP.DAT", t0 + 111);
    EXPECT_EQ(read(), kit::DropFileType::sfdoors);
    EXPECT_EQ(kit.session.drop_file_name, "./SFSYSOP.DAT");
}

TEST_F(DropSearch, NamesFoundWithoutRegardToCase)
{
    put("Chain.Txt", "CHAIN.TXT");
    EXPECT_EQ(read(), kit::DropFileType::chain_txt);
    // The name kept is the spelling on disk; on a case-sensitive file system any other would not
    // find the file again.
    EXPECT_EQ(kit.session.drop_file_name, "./Chain.Txt");
}

TEST_F(DropSearch, ADirectoryWithADropFileNameIsSkipped)
{
    // A matching name is not enough: the search must go on to CHAIN.TXT instead of failing on an
    // entry that is no file.
    make_dir("DOOR.SYS");
    put("CHAIN.TXT", "CHAIN.TXT");
    EXPECT_EQ(read(), kit::DropFileType::chain_txt);
}

TEST_F(DropSearch, PathNamingAFileIsTakenWithoutSearching)
{
    make_dir("BBS/NODE3");
    put("BBS/NODE3/DOOR.SYS", "DOOR.SYS.long", t0);
    put("CHAIN.TXT", "CHAIN.TXT", t0 + 1000); // newer, in the current directory
    kit.session.drop_file_path = "BBS/NODE3/DOOR.SYS";
    EXPECT_EQ(read(), kit::DropFileType::door_sys_long);
    EXPECT_EQ(kit.session.drop_file_name, "BBS/NODE3/DOOR.SYS");
    EXPECT_EQ(kit.session.drop_file_dir, "BBS/NODE3");
}

TEST_F(DropSearch, ANamedDorinfoFileGivesItsNodeUnlessTaskOrNodeSayOtherwise)
{
    // Two callers on nodes 2 and 3 of a BBS that names each node's DORINFO file and sets no
    // TASK must not share one log.
    make_dir("drop/node3");
    put("drop/node3/DORINFO3.DEF", "DORINFO1.DEF");
    kit.session.drop_file_path = "drop/node3/DORINFO3.DEF";
    kit::work_out_node_number(kit.session, kit.config);
    read();
    EXPECT_EQ(kit.session.node_number, 3);

    ::setenv("TASK", "5", 1);
    kit.session.node_number = 0;
    kit::work_out_node_number(kit.session, kit.config);
    read();
    EXPECT_EQ(kit.session.node_number, 5);

    ::unsetenv("TASK");
    kit.config.node_given = true;
    kit.config.node = 7;
    kit::work_out_node_number(kit.session, kit.config);
    read();
    EXPECT_EQ(kit.session.node_number, 7);
}

TEST_F(DropSearch, PathNamingFilesOfEachKind)
{
    struct Case {
        const char* file;
        const char* fixture_name;
        kit::DropFileType expected;
        const char* dir;
    };
    const Case cases[] = {
        {"node3/dorinfo3.def", "DORINFO1.DEF", kit::DropFileType::dorinfo, "node3"},
        {"node3/DORINFOZ.DEF", "DORINFO1.DEF", kit::DropFileType::dorinfo, "node3"},
        {"node3/sfmain.dat", "SFDOORS.DAT", kit::DropFileType::sfdoors, "node3"},
        {"node3/callinfo.bbs", "CALLINFO.BBS", kit::DropFileType::callinfo, "node3"},
        {"node3/door32.sys", "DOOR32.SYS", kit::DropFileType::door32, "node3"},
        {"DOOR.SYS", "DOOR.SYS.five", kit::DropFileType::door_sys_five, ""},
    };
    for (const Case& c : cases) {
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        make_dir("node3");
        put(c.file, c.fixture_name);
        k.session.drop_file_path = c.file;
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << c.file << ": " << k.drop.error;
        EXPECT_EQ(k.session.drop_file_type, c.expected) << c.file;
        EXPECT_EQ(k.session.drop_file_name, c.file);
        EXPECT_EQ(k.session.drop_file_dir, c.dir);
    }
}

TEST_F(DropSearch, PathNamingTheFileInAnotherCase)
{
    make_dir("node2");
    put("node2/door.sys", "DOOR.SYS.short");
    kit.session.drop_file_path = "node2/DOOR.SYS";
    EXPECT_EQ(read(), kit::DropFileType::door_sys_short);
    // The directory stays as it was given, while the file name takes its spelling on disk.
    EXPECT_EQ(kit.session.drop_file_name, "node2/door.sys");
}

TEST_F(DropSearch, PathNamingAnUnknownFileIsIgnored)
{
    // The text is a valid DOOR.SYS, so this shows that a file is recognised by its name and not by
    // its contents. The path is then dropped and the current directory searched.
    put("NOTES.TXT", "DOOR.SYS.short");
    put("CHAIN.TXT", "CHAIN.TXT");
    kit.session.drop_file_path = "NOTES.TXT";
    EXPECT_EQ(read(), kit::DropFileType::chain_txt);
}

TEST_F(DropSearch, EmptyDirectoryThenTheCurrentOne)
{
    make_dir("empty");
    put("DOOR.SYS", "DOOR.SYS.short");
    kit.session.drop_file_path = "empty";
    EXPECT_EQ(read(), kit::DropFileType::door_sys_short);
    // The "./" shows that the file came from the search of the current directory, after the named
    // one had nothing to offer.
    EXPECT_EQ(kit.session.drop_file_name, "./DOOR.SYS");
    EXPECT_EQ(kit.session.drop_file_dir, ".");
}

TEST_F(DropSearch, TheFirstDirectoryWithAFileWins)
{
    make_dir("node1");
    put("node1/CHAIN.TXT", "CHAIN.TXT", t0);
    // A lead of 1000 seconds does not help here: ages are compared within one directory, and the
    // search ends at the first directory that has a drop file.
    put("DOOR.SYS", "DOOR.SYS.short", t0 + 1000);
    kit.session.drop_file_path = "node1";
    EXPECT_EQ(read(), kit::DropFileType::chain_txt);
    EXPECT_EQ(kit.session.drop_file_name, "node1/CHAIN.TXT");
    EXPECT_EQ(kit.session.drop_file_dir, "node1");
}

TEST_F(DropSearch, ConfiguredBbsDirWinsOverTheCommandLine)
{
    // The configuration reader puts BBSDir into the drop-file path over the command line's.
    make_dir("cmdline");
    make_dir("configured");
    put("cmdline/DOOR.SYS", "DOOR.SYS.short");
    put("configured/CHAIN.TXT", "CHAIN.TXT");
    // Set directly, since no configuration is read in this test; the search sees only the path
    // that is left in the session.
    kit.session.drop_file_path = "configured";
    EXPECT_EQ(read(), kit::DropFileType::chain_txt);
    EXPECT_EQ(kit.session.drop_file_name, "configured/CHAIN.TXT");
}

TEST_F(DropSearch, EnvironmentDirectoriesInTheirOrder)
{
    for (const char* d : {"ra", "quick", "pcb", "bbs"})
        make_dir(d);
    // RA's directory stays empty and is passed over, so QUICK's file is taken although PCB's is
    // 1000 seconds newer. Without QUICK the search goes on to PCB.
    put("quick/CHAIN.TXT", "CHAIN.TXT");
    put("pcb/DOOR.SYS", "DOOR.SYS.short", t0 + 1000);
    put("bbs/CALLINFO.BBS", "CALLINFO.BBS");
    ::setenv("RA", (dir.path() + "/ra").c_str(), 1);
    ::setenv("QUICK", (dir.path() + "/quick").c_str(), 1);
    ::setenv("PCB", (dir.path() + "/pcb").c_str(), 1);
    ::setenv("BBS", (dir.path() + "/bbs").c_str(), 1);
    EXPECT_EQ(read(), kit::DropFileType::chain_txt);
    EXPECT_EQ(kit.session.drop_file_dir, dir.path() + "/quick");
    ::unsetenv("QUICK");
    EXPECT_EQ(read(), kit::DropFileType::door_sys_short);
}

TEST_F(DropSearch, NothingFound)
{
    EXPECT_FALSE(kit::read_drop_file(kit.session, kit.drop, kit.config));
    EXPECT_NE(kit.drop.error.find("no drop file"), std::string::npos) << kit.drop.error;
}

// ---- the local session and the steps after reading ----

TEST(DropAfterReading, DoorTimeCap)
{
    struct Case {
        std::uint16_t cap;
        int left;
        int expected_left;
        int withheld;
    };
    const Case cases[] = {
        {10, 45, 10, 35}, {0, 45, 45, 0}, {45, 45, 45, 0}, {60, 45, 45, 0},
        {1440, 2000, 1440, 560}, {1441, 2000, 2000, 0}, {1, 5, 1, 4},
    };
    for (const Case& c : cases) {
        kit::Kit k;
        k.config.max_door_time = c.cap;
        k.config.max_door_time_given = c.cap != 0;
        k.session.time_left = static_cast<std::int16_t>(c.left);
        kit::apply_after_reading(k.session, k.drop, k.config);
        EXPECT_EQ(k.session.time_left_at_start, c.left);
        EXPECT_EQ(k.session.time_left, c.expected_left) << c.cap;
        EXPECT_EQ(k.session.time_withheld, c.withheld) << c.cap;
    }
}

TEST(DropAfterReading, SysopName)
{
    kit::Kit k;
    kit::apply_after_reading(k.session, k.drop, k.config);
    EXPECT_EQ(k.session.sysop_name, "Sysop");
    k.session.sysop_name = "Hans Zander";
    kit::apply_after_reading(k.session, k.drop, k.config);
    EXPECT_EQ(k.session.sysop_name, "Hans Zander");
}

TEST(DropLocal, LocalSessionValues)
{
    kit::Kit k;
    k.session.line_speed = 2400;
    k.session.drop_file_type = kit::DropFileType::chain_txt;
    kit::set_up_local_session(k.session, k.config);
    EXPECT_EQ(k.session.drop_file_type, kit::DropFileType::none);
    EXPECT_EQ(k.session.line_speed, 0u);
    EXPECT_TRUE(k.session.ansi_enabled);
    EXPECT_EQ(k.session.time_left, 60);
    EXPECT_EQ(k.session.location, "Unknown Location");

    k.session.system_name = "The Zanibus Board";
    kit::set_up_local_session(k.session, k.config);
    EXPECT_EQ(k.session.location, "The Zanibus Board");

    k.config.system_name_given = true;
    k.config.system_name = "A Board With A Very Long Name Indeed";
    kit::set_up_local_session(k.session, k.config);
    EXPECT_EQ(k.session.location, "A Board With A Very Long ");
    EXPECT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files)); // nothing to write
}

} // namespace
