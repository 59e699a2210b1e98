// The write-back reaches the file the BBS reads: through symbolic links, past other hard links,
// with the file's owner, group and mode kept, in place where a new file cannot take its place;
// and when it cannot be written at all, the door says so on standard error and in its log.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/kit/drop/drop_files.hpp"
#include "door/kit/kit_state.hpp"
#include "support/drop_dir.hpp"
#include "support/pty_caller.hpp"

namespace {

namespace fs = std::filesystem;
using drop_test::fixture;
using drop_test::raw_lines;
using drop_test::read_file;
using drop_test::write_file;

constexpr uid_t nobody = 65534;

struct stat stat_of(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

class WriteBack : public ::testing::Test {
protected:
    drop_test::CleanEnvironment env;
    drop_test::CurrentTempDir dir;
    kit::Kit kit;

    // Reads the DOOR.SYS that `path` names and ends the session with 12 minutes left: line 19
    // says whether the write-back reached the file.
    void read_and_end(const std::string& path)
    {
        kit.session.program_name = "zanibuss";
        kit.session.drop_file_path = path;
        ASSERT_TRUE(kit::read_drop_file(kit)) << kit.drop.error;
        kit.session.time_left = 12;
    }
    static std::string minutes_in(const std::string& path) { return raw_lines(read_file(path))[18]; }
};

TEST_F(WriteBack, ThroughSymbolicLinks)
{
    // node1/DOOR.SYS -> link2 -> ../data/door.sys, as a BBS that keeps its files elsewhere.
    drop_test::make_dir("data");
    drop_test::make_dir("node1");
    write_file("data/door.sys", fixture("DOOR.SYS.long"));
    ASSERT_EQ(::symlink("../data/door.sys", "node1/link2"), 0);
    ASSERT_EQ(::symlink("link2", "node1/DOOR.SYS"), 0);
    read_and_end("node1/DOOR.SYS");
    ASSERT_TRUE(kit::write_back_drop_file(kit)) << kit.drop.error;
    EXPECT_TRUE(S_ISLNK(stat_of("node1/DOOR.SYS").st_mode));
    EXPECT_TRUE(S_ISLNK(stat_of("node1/link2").st_mode));
    EXPECT_EQ(fs::read_symlink("node1/DOOR.SYS"), "link2");
    EXPECT_EQ(minutes_in("data/door.sys"), "12\r\n");
    EXPECT_EQ(testing_files::directory_entries("node1"), (std::set<std::string>{"DOOR.SYS", "link2"}));
    EXPECT_EQ(testing_files::directory_entries("data"), std::set<std::string>{"door.sys"});
}

TEST_F(WriteBack, HardLinksKeepSeeingOneFile)
{
    write_file("DOOR.SYS", fixture("DOOR.SYS.long"));
    ASSERT_EQ(::link("DOOR.SYS", "door.sys.node-copy"), 0);
    const ino_t inode = stat_of("DOOR.SYS").st_ino;
    read_and_end("DOOR.SYS");
    ASSERT_TRUE(kit::write_back_drop_file(kit)) << kit.drop.error;
    EXPECT_EQ(stat_of("DOOR.SYS").st_ino, inode);
    EXPECT_EQ(stat_of("DOOR.SYS").st_nlink, 2u);
    EXPECT_EQ(minutes_in("door.sys.node-copy"), "12\r\n");
}

// Owner, group and mode as the BBS gave them, whoever the door runs as.
TEST_F(WriteBack, OwnerGroupAndModeAreKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool door_is_nobody; // the door runs unprivileged
    };
    const Case cases[] = {
        {"the BBS's user, the door root", nobody, nobody, 0640, false},
        {"root's file, group-writable, the door another user", 0, 0, 0666, true},
        {"the door's own file", nobody, nobody, 0600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drop_test::CurrentTempDir sub;
        ::chmod(".", 0777);
        write_file("DOOR.SYS", fixture("DOOR.SYS.long"));
        ASSERT_EQ(::chown("DOOR.SYS", c.owner, c.group), 0);
        ASSERT_EQ(::chmod("DOOR.SYS", c.mode), 0);
        kit::Kit k;
        k.session.drop_file_path = "DOOR.SYS";
        ASSERT_TRUE(kit::read_drop_file(k)) << k.drop.error;
        k.session.time_left = 12;
        int code;
        if (c.door_is_nobody) {
            pid_t pid = ::fork();
            if (pid == 0) {
                if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                    ::_exit(99);
                ::_exit(kit::write_back_drop_file(k) ? 1 : 0);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            code = kit::write_back_drop_file(k) ? 1 : 0;
        }
        EXPECT_EQ(code, 1);
        const struct stat st = stat_of("DOOR.SYS");
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(minutes_in("DOOR.SYS"), "12\r\n");
        EXPECT_EQ(testing_files::directory_entries("."), std::set<std::string>{"DOOR.SYS"});
    }
}

// The BBS took the node directory away while the caller was in the door: the write-back cannot
// be done, and the door says so once on standard error and in its log, and still ends as usual.
TEST(WriteBackProcess, FailureIsOneLineOnStandardErrorAndALogEntry)
{
    testing_door::TempDir dir;
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    testing_door::write_jokes(dir, {{"Der Titel", "Eine Zeile."}});
    fs::create_directory(dir.file("node3"));
    dir.write("node3/DOOR.SYS", testing_door::door_sys("JOHN SMITH", 3, 38400, 45, "GR"));
    testing_door::DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.file("node3/DOOR.SYS")}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", 10000)) << door.tty.seen;
    fs::remove_all(dir.file("node3"));
    const std::size_t mark = door.tty.seen.size();
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(10000)) << door.tty.seen;
    EXPECT_EQ(door.exit_status, 27);

    const std::string said = door.tty.seen.substr(mark);
    const std::string line = "node3/DOOR.SYS: not written back: No such file or directory";
    const std::size_t at = said.find(line);
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(said);
    EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "once";
    EXPECT_NE(said.rfind("ZANIBUSS! V1.00: ", at), std::string::npos);

    const std::string log = dir.read("ZANIBUS3.LOG");
    const std::size_t logged = log.find(line);
    ASSERT_NE(logged, std::string::npos) << log;
    EXPECT_LT(logged, log.find("Exiting door"));
    EXPECT_FALSE(fs::exists(dir.file("node3")));
}

} // namespace
