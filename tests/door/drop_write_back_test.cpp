// The write-back reaches the file the BBS reads: through symbolic links, past other hard links,
// with the file's owner, group, mode and extended attributes kept, in place where a new file
// cannot take its place; a file the BBS removed is not made again; and when it cannot be written
// at all, the door says so on standard error and in its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
        ASSERT_TRUE(kit::read_drop_file(kit.session, kit.drop, kit.config)) << kit.drop.error;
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
    ASSERT_TRUE(kit::write_back_drop_file(kit.session, kit.drop, kit.files)) << kit.drop.error;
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
    ASSERT_TRUE(kit::write_back_drop_file(kit.session, kit.drop, kit.files)) << kit.drop.error;
    EXPECT_EQ(stat_of("DOOR.SYS").st_ino, inode);
    EXPECT_EQ(stat_of("DOOR.SYS").st_nlink, 2u);
    EXPECT_EQ(minutes_in("door.sys.node-copy"), "12\r\n");
}

// A drop file the BBS removed while the caller was in the door (or the file a symbolic link led
// to) is not made again, and a link is not replaced by a plain file: the write-back says the
// file is not there, and every entry stays as the BBS left it.
TEST_F(WriteBack, WhatTheBbsRemovedIsNotMadeAgain)
{
    struct Case {
        const char* what;
        int links;          // node1/DOOR.SYS is this many symbolic links from data/door.sys
        const char* remove; // what the BBS removed during the session
    };
    const Case cases[] = {
        {"the drop file", 0, "node1/DOOR.SYS"},
        {"the file a symbolic link leads to", 1, "data/door.sys"},
        {"the file at the end of two links", 2, "data/door.sys"},
        {"the node's directory", 0, "node1"},
    };
    const char* first_link[] = {"", "../data/door.sys", "link2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drop_test::CurrentTempDir sub;
        drop_test::make_dir("data");
        drop_test::make_dir("node1");
        if (c.links == 0) {
            write_file("node1/DOOR.SYS", fixture("DOOR.SYS.long"));
        } else {
            write_file("data/door.sys", fixture("DOOR.SYS.long"));
            if (c.links == 2)
                ASSERT_EQ(::symlink("../data/door.sys", "node1/link2"), 0);
            ASSERT_EQ(::symlink(first_link[c.links], "node1/DOOR.SYS"), 0);
        }
        kit::Kit k;
        k.session.program_name = "zanibuss";
        k.session.drop_file_path = "node1/DOOR.SYS";
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        k.session.time_left = 12;
        fs::remove_all(c.remove);
        const std::set<std::string> data = testing_files::directory_entries("data");
        const std::set<std::string> node = fs::exists("node1") ? testing_files::directory_entries("node1")
                                                               : std::set<std::string>{};

        EXPECT_FALSE(kit::write_back_drop_file(k.session, k.drop, k.files));
        EXPECT_TRUE(k.drop.error.ends_with("node1/DOOR.SYS: not written back: No such file or directory"))
            << k.drop.error;
        EXPECT_EQ(testing_files::directory_entries("data"), data);
        if (fs::exists("node1"))
            EXPECT_EQ(testing_files::directory_entries("node1"), node);
        else
            EXPECT_EQ(testing_files::directory_entries("."), std::set<std::string>{"data"});
        if (c.links != 0) {
            ASSERT_TRUE(fs::is_symlink("node1/DOOR.SYS")) << "the link is the BBS's";
            EXPECT_EQ(fs::read_symlink("node1/DOOR.SYS"), first_link[c.links]);
        } else {
            EXPECT_FALSE(fs::exists("node1/DOOR.SYS"));
        }
    }
}

// Extended attributes a new file would not carry (an ACL giving the BBS's group or another
// user access, a label of the system operator's): the file is rewritten in place and keeps them.
TEST_F(WriteBack, ExtendedAttributesAndAclsAreKept)
{
    // An access ACL: the owner rw, user 65534 r, the group r, mask r, others nothing.
    std::string acl;
    auto put16 = [&](unsigned v) { acl += static_cast<char>(v & 0xff); acl += static_cast<char>(v >> 8); };
    auto put32 = [&](unsigned v) { put16(v & 0xffff); put16(v >> 16); };
    auto entry = [&](unsigned tag, unsigned perm, unsigned id) { put16(tag); put16(perm); put32(id); };
    put32(2);
    entry(0x01, 6, 0xffffffff);
    entry(0x02, 4, nobody);
    entry(0x04, 4, 0xffffffff);
    entry(0x10, 4, 0xffffffff);
    entry(0x20, 0, 0xffffffff);

    struct Case {
        const char* what;
        const char* name;  // "" for none
        std::string value;
        bool injected;     // told by the file system interface, not set on the file
    };
    std::string unsupported; // attributes this file system does not take
    const Case cases[] = {
        {"none: the new file takes the old one's place", "", "", false},
        {"an attribute of the system operator's", "user.zanibuss.note", "node 1", false},
        {"an ACL", "system.posix_acl_access", acl, false},
        {"an attribute the file system tells of", "security.test", "label", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drop_test::CurrentTempDir sub;
        write_file("DOOR.SYS", fixture("DOOR.SYS.long"));
        ::chmod("DOOR.SYS", 0640);
        const bool has = *c.name != '\0';
        if (has && !c.injected && ::setxattr("DOOR.SYS", c.name, c.value.data(), c.value.size(), 0) != 0) {
            unsupported += std::string(" ") + c.name + " (" + std::strerror(errno) + ")";
            continue;
        }
        const ino_t inode = stat_of("DOOR.SYS").st_ino;
        const mode_t mode = stat_of("DOOR.SYS").st_mode & 07777;
        read_and_end("DOOR.SYS");
        if (c.injected) {
            kit.files.attributes = [real = kit.files.attributes, c, inode](const std::string& path,
                                                                           kit::platform::FileAttributes& out) {
                const int r = real(path, out);
                struct stat st{};
                if (r == 0 && ::lstat(path.c_str(), &st) == 0 && st.st_ino == inode) {
                    out.emplace_back(c.name, c.value);
                    std::sort(out.begin(), out.end());
                }
                return r;
            };
        }
        ASSERT_TRUE(kit::write_back_drop_file(kit.session, kit.drop, kit.files)) << kit.drop.error;
        kit.files = kit::platform::real_file_system();
        EXPECT_EQ(minutes_in("DOOR.SYS"), "12\r\n");
        EXPECT_EQ(stat_of("DOOR.SYS").st_ino == inode, has) << (has ? "rewritten in place" : "replaced");
        EXPECT_EQ(stat_of("DOOR.SYS").st_mode & 07777, mode);
        if (has && !c.injected) {
            std::string value(c.value.size() + 16, '\0');
            const ssize_t n = ::getxattr("DOOR.SYS", c.name, value.data(), value.size());
            ASSERT_GE(n, 0) << std::strerror(errno);
            value.resize(static_cast<std::size_t>(n));
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(testing_files::directory_entries("."), std::set<std::string>{"DOOR.SYS"});
    }
    if (!unsupported.empty())
        GTEST_SKIP() << "not on this file system:" << unsupported;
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
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        k.session.time_left = 12;
        int code;
        if (c.door_is_nobody) {
            pid_t pid = ::fork();
            if (pid == 0) {
                if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                    ::_exit(99);
                ::_exit(kit::write_back_drop_file(k.session, k.drop, k.files) ? 1 : 0);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            code = kit::write_back_drop_file(k.session, k.drop, k.files) ? 1 : 0;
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

// The BBS took the node directory, or the drop file, away while the caller was in the door: the
// write-back cannot be done and nothing is made again; the door says so once on standard error
// and in its log, and still ends as usual.
TEST(WriteBackProcess, FailureIsOneLineOnStandardErrorAndALogEntry)
{
    struct Case {
        const char* what;
        const char* remove;
    };
    const Case cases[] = {{"the node's directory", "node3"}, {"the drop file", "node3/DOOR.SYS"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_door::TempDir dir;
        dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
        testing_door::write_jokes(dir, {{"Der Titel", "Eine Zeile."}});
        fs::create_directory(dir.file("node3"));
        dir.write("node3/DOOR.SYS", testing_door::door_sys("JOHN SMITH", 3, 38400, 45, "GR"));
        testing_door::DoorProcess door;
        ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.file("node3/DOOR.SYS")}, dir.path));
        ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", 10000)) << door.tty.seen;
        fs::remove_all(dir.file(c.remove));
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
        EXPECT_FALSE(fs::exists(dir.file(c.remove))) << "not made again";
    }
}

} // namespace
