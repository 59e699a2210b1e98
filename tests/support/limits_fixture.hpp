// A Kit for in-process tests of the log, the limits and the shutdown: a clock that advances only
// when the kit waits, an end of program that throws instead of exiting, and optionally a caller
// on the far end of a socket pair.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "door/kit/kit_state.hpp"
#include "support/temp_dir.hpp"

namespace limits_fixture {

// Thrown by the Kit's end-of-program seam.
struct ProgramEnded {
    int exit_code;
};

// Time as the fake clock tells it.
struct FakeTime {
    std::int64_t steady_ms = 5'000'000;        // the kit's steady clock
    std::int64_t wall_seconds = 1'700'000'000; // wall time, moved on with steady_ms
    std::tm local{};                           // what local_time answers when use_local is set
    bool use_local = false;                    // else local_time is gmtime of the wall seconds
    std::function<void()> on_wait;             // called after each wait has advanced the time
};

struct TestKit {
    kit::Kit kit;
    FakeTime time;
    int caller_fd = -1; // the caller's end of the line; -1 for a local session

    // A Kit with the options given: by default it leaves the process's signals and exit alone.
    explicit TestKit(kit::KitOptions options = {});
    ~TestKit();
    TestKit(const TestKit&) = delete;
    TestKit& operator=(const TestKit&) = delete;

    // A session with a caller on a socket pair at 38400 bps.
    void connect_caller();
    // Start-up done: session start taken, checks armed.
    void start(int time_left);
    // Runs the background pass as a waiting door would, until the session ends (its exit code)
    // or max_ms have passed (-1).
    int run_until_end(std::int64_t max_ms);
    // Runs one kit call and returns the exit code it ended the program with, or -1.
    int ends_with(const std::function<void()>& call);
    // Everything the caller has been sent since the last call.
    std::string caller_received();
    // The whole local screen model as text, rows joined with "\n".
    std::string local_screen_text() const;
    // Milliseconds since start().
    std::int64_t elapsed_ms() const { return time.steady_ms - start_ms; }

    std::int64_t start_ms = 0;
};

// The number of times `needle` occurs in `hay`.
int count_of(const std::string& hay, const std::string& needle);

// A fresh temporary directory, removed with everything in it at destruction.
using testing_files::TempDir;
using testing_files::read_file;

// A TestKit whose log is ZANIBUS1.LOG in a temporary directory, its block opened by a first
// entry ("Guest User enters via BBS").
struct KitWithLog : TestKit {
    TempDir dir;
    explicit KitWithLog(kit::KitOptions options = {});
    std::string log() const; // the log file as it is now
};

} // namespace limits_fixture
