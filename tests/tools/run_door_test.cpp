// tools/run-door.sh, behind `make run`: it tells how the door ended as a BBS reads the exit code,
// and fails only when the door could not start or did not end by itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "support/temp_dir.hpp"

namespace {

struct Outcome {
    std::string output;
    int status;
    std::string dir; // the door directory it was run in
};

// Runs the script on a stand-in door that ends with the given shell command.
Outcome run_with(const std::string& door_body)
{
    testing_files::TempDir dir;
    dir.write("door", "#!/bin/sh\n" + door_body + "\n");
    ::chmod(dir.file("door").c_str(), 0755);
    std::string command = std::string(SOURCE_DIR) + "/tools/run-door.sh " + dir.file("door") + " " + dir.path + " 2>&1";
    Outcome o{"", -1, dir.path};
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return o;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        o.output += buf;
    int st = ::pclose(p);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return o;
}

TEST(RunDoor, TellsHowTheDoorEndedAndFailsOnlyWhenItCouldNotStart)
{
    const struct {
        const char* door;
        const char* told;
        int status;
    } cases[] = {
        {"exit 27", "exit code 27: the normal end, the caller left with ESC.", 0},
        {"exit 1", "exit code 1: carrier lost.", 0},
        {"exit 2", "exit code 2: hung up or locked out by the system operator.", 0},
        {"exit 3", "exit code 3: the caller's time was used up.", 0},
        {"exit 4", "exit code 4: keyboard inactivity.", 0},
        {"exit 5", "exit code 5: returned to the BBS by the system operator.", 0},
        {"echo 'ZANIBUSS! V1.00: Unable to access configuration file.'; exit 0",
         "exit code 0: the door could not start", 1},
        {"kill -SEGV $$", "exit code 139: killed by signal 11.", 1},
        {"exit 86", "exit code 86: not an exit code of the door.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.door);
        Outcome o = run_with(c.door);
        EXPECT_NE(o.output.find(std::string("zanibuss ended with ") + c.told), std::string::npos) << o.output;
        EXPECT_EQ(o.status, c.status);
    }
}

TEST(RunDoor, RunsTheDoorInTheDoorDirectory)
{
    Outcome o = run_with("pwd; exit 27");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.output.substr(0, o.output.find('\n')), o.dir) << o.output;
}

} // namespace
