// An X server of a test's own (Xvfb on a free display number) and the programs run on it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_x11 {

struct Xvfb {
    pid_t pid = -1;
    std::string display; // ":N"

    // False (nothing left running) when Xvfb is not there or does not come up. `screen` is
    // WIDTHxHEIGHTxDEPTH; `without` names an extension the server leaves out.
    bool start(const std::string& screen = "1024x768x24", const char* without = nullptr);
    void stop();
    ~Xvfb() { stop(); }
};

// Whether `program` is found on PATH.
bool on_path(const std::string& program);

// Starts argv with the environment given (nothing of the test's own descriptors beyond 0..2);
// -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// Waits for a process up to `ms`; its exit status, 128 + signal, or -1 after killing it.
int wait_exit(pid_t pid, int ms);

// What a command writes on standard output, run to its end; "" when it cannot be run.
std::string output_of(const std::vector<std::string>& argv, const std::vector<std::string>& env);

} // namespace testing_x11
