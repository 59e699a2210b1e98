// The door as a process: a missing configuration file stops it before anything else happens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

struct DoorRun {
    int status = -1;     // exit code, -1 when it did not exit normally
    std::string output;  // standard output and error together
};

// Runs the door in `dir` with no terminal: standard input /dev/null, output captured.
DoorRun run_door(const fs::path& dir, const char* arg)
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[1], 1);
        ::dup2(pipe_fds[1], 2);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        ::freopen("/dev/null", "r", stdin);
        ::execl(ZANIBUSS_BIN, ZANIBUSS_BIN, arg, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    DoorRun run;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
        run.output.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ConfigProcess, MissingConfigurationStopsTheDoor)
{
    testing_files::TempDir temp;
    fs::path dir = temp.path;
    fs::create_directory(dir / "node1");
    const char* args[] = {nullptr, "node1"}; // local, and remote with a drop-file directory
    for (const char* arg : args) {
        DoorRun run = run_door(dir, arg);
        EXPECT_EQ(run.status, 0);
        const std::string tail = ": Unable to access configuration file.\n";
        ASSERT_GE(run.output.size(), tail.size()) << run.output;
        EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail);
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line only: " << run.output;
        EXPECT_NE(run.output.rfind("ZANIBUSS", 0), std::string::npos) << run.output;
        // Nothing written: no log, no drop file.
        std::size_t entries = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            entries += e.is_directory() ? 0 : 1;
        EXPECT_EQ(entries, 0u);
    }
}

// A line too long to be read stops the door before anything else, with the file and the line.
TEST(ConfigProcess, ALineTooLongStopsTheDoorNamingIt)
{
    testing_files::TempDir temp;
    fs::path dir = temp.path;
    testing_files::write_file((dir / "ZANIBUS!.CFG").string(),
                              "; the door directory\r\nDoorDir /" + std::string(8183, 'x') + "InactivityTimeout 1\r\n");
    DoorRun run = run_door(dir, nullptr);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "ZANIBUSS! V1.00: ZANIBUS!.CFG: line 2: longer than 8192 characters\n"
                          "ZANIBUSS! V1.00: Unable to access configuration file.\n");
    std::size_t entries = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        entries += e.is_directory() ? 0 : 1;
    EXPECT_EQ(entries, 1u); // the configuration alone
}

} // namespace
