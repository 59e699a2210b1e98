// The door as a process, set up by its configuration alone: a custom door-information file in
// the BBS directory and no standard drop file, the caller on a pty as standard input and output,
// and a DoorDir that holds the jokes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/pty_caller.hpp"
#include "support/temp_dir.hpp"
#include "support/vterm_screen.hpp"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testing_files::read_file;
using testing_files::write_file;

struct Session {
    int exit_code = -1;      // -1: killed or did not exit
    std::string received;    // every byte the caller got
};

// Starts the door in `start_dir` with `drop_path` as its argument on a new pty, reads what the
// caller gets, presses ESC at the end prompt and waits for the exit (20 s at most).
Session run_on_pty(const fs::path& start_dir, const fs::path& drop_path)
{
    Session session;
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return session;
    if (pid == 0) {
        for (const char* name : {"TASK", "RA", "QUICK", "PCB", "BBS"})
            ::unsetenv(name);
        if (::chdir(start_dir.c_str()) != 0)
            ::_exit(126);
        ::execl(ZANIBUSS_BIN, ZANIBUSS_BIN, drop_path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool escaped = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            break; // EIO: the door has closed its side
        session.received.append(buf, static_cast<std::size_t>(n));
        if (!escaped && session.received.find("Ende = [ESC]") != std::string::npos) {
            escaped = true;
            const char esc = 27;
            if (::write(master, &esc, 1) != 1)
                break;
        }
    }
    // The pty closes before the door has finished exiting: wait for it up to the deadline.
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        ::usleep(10000);
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (done == pid && WIFEXITED(status)) {
        session.exit_code = WEXITSTATUS(status);
    }
    ::close(master);
    return session;
}

class ConfigSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::canonical(temp_.path);
        for (const char* d : {"start", "node3", "door", "source"})
            fs::create_directory(dir_ / d);
        write_file(dir_ / "source" / "one.txt",
                   "Der Elefant im Kühlschrank\nWoran erkennt man das?\nAn den Fußspuren in der Butter.\n");
        std::string cmd = std::string(JOKES_BIN) + " build '" + (dir_ / "source" / "one.txt").string() +
                          "' '" + (dir_ / "door").string() + "' > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    testing_files::TempDir temp_;
    fs::path dir_;
};

TEST_F(ConfigSessionTest, CustomFileAndDoorDirRunARemoteSession)
{
    write_file(dir_ / "start" / "ZANIBUS!.CFG",
               "; a BBS with a drop file of its own\r\n"
               "SerialDevice stdio\r\n"
               "DoorDir " + (dir_ / "door").string() + "/\r\n"
               "CustomFileName mybbs.inf\r\n"
               "CustomFileLine UserName\r\n"
               "CustomFileLine ComPort\r\n"
               "CustomFileLine ModemBPS\r\n"
               "CustomFileLine MinutesLeft\r\n");
    const std::string custom = "JOHN SMITH\r\n2\r\n19200\r\n1:30\r\n";
    write_file(dir_ / "node3" / "MYBBS.INF", custom);

    Session s = run_on_pty(dir_ / "start", dir_ / "node3");

    EXPECT_EQ(s.exit_code, 27) << s.received;
    // A remote session: the caller's terminal was asked whether it shows RIP graphics.
    EXPECT_NE(s.received.find("\x1b[!"), std::string::npos);
    // The joke came from the database in DoorDir.
    EXPECT_NE(s.received.find("Woran erkennt man das?"), std::string::npos) << s.received;
    EXPECT_EQ(s.received.find("Unable to"), std::string::npos) << s.received;
    // Nothing was written beside the configuration or into the BBS directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "start"), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "node3"), fs::directory_iterator()), 1);
    EXPECT_EQ(read_file(dir_ / "node3" / "MYBBS.INF"), custom);
    // The log went to DoorDir, with the custom file's name for the caller.
    const std::string log = read_file(dir_ / "door" / "ZANIBUS1.LOG");
    EXPECT_NE(log.find("John Smith enters via BBS"), std::string::npos) << log;
}

// The same set-up with the caller on a pty device and the door's own terminal as the local
// console: the status line shows what the custom file said.
TEST_F(ConfigSessionTest, CustomValuesShowOnTheStatusLine)
{
    testing_door::PtyPair caller;
    ASSERT_FALSE(caller.slave_path.empty());
    write_file(dir_ / "start" / "ZANIBUS!.CFG",
               "SerialDevice " + caller.slave_path + "\n"
               "DoorDir " + (dir_ / "door").string() + "\n"
               "CustomFileName MYBBS.INF\n"
               "CustomFileLine UserName\n"
               "CustomFileLine City\n"
               "CustomFileLine FossilPort\n"
               "CustomFileLine ModemBPS\n"
               "CustomFileLine SecondsLeft\n"
               "CustomFileLine Node\n");
    write_file(dir_ / "node3" / "mybbs.inf", "mary o'neil-jones\nDUBLIN\n1\n38400\n1:15:00\n3\n");

    testing_door::DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {(dir_ / "node3").string()}, (dir_ / "start").string()));
    ASSERT_TRUE(caller.master.wait_for("Ende = [ESC]", 15000)) << caller.master.seen;
    door.tty.pump(300);

    testing_door::EmulatedTerminal console(true);
    console.feed(door.tty.seen);
    const std::string top = console.row_text(24), bottom = console.row_text(25);
    EXPECT_NE(top.find("Caller: Mary O'neil-Jones"), std::string::npos) << top;
    EXPECT_NE(top.find("From: Dublin"), std::string::npos) << top;
    EXPECT_NE(bottom.find("Node: 3"), std::string::npos) << bottom;
    EXPECT_NE(bottom.find("Time left: 75 min"), std::string::npos) << bottom;
    EXPECT_NE(bottom.find("Speed: 38400"), std::string::npos) << bottom;

    caller.master.send("\x1b");
    ASSERT_TRUE(door.wait_exit(10000));
    EXPECT_EQ(door.exit_status, 27);
    EXPECT_TRUE(fs::exists(dir_ / "door" / "ZANIBUS3.LOG"));
    EXPECT_FALSE(fs::exists(dir_ / "start" / "ZANIBUS3.LOG"));
}

TEST_F(ConfigSessionTest, WithoutTheCustomFileTheDropFileIsMissed)
{
    write_file(dir_ / "start" / "ZANIBUS!.CFG",
               "SerialDevice stdio\nDoorDir " + (dir_ / "door").string() +
                   "\nCustomFileName mybbs.inf\nCustomFileLine UserName\n");

    Session s = run_on_pty(dir_ / "start", dir_ / "node3");

    EXPECT_EQ(s.exit_code, 0);
    EXPECT_NE(s.received.find("Unable to read door information (drop) file."), std::string::npos)
        << s.received;
}

} // namespace
