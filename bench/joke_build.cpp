// Building the German fortune file (1,070 jokes) with zanibus-jokes against indexing it with
// strfile, both run as programs, taking turns, on the same file systems.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tools/zanibus_jokes/joke_format.hpp"
#include "tools/zanibus_jokes/joke_source.hpp"

// Times each program as a child process and compares the medians. main makes a scratch directory
// on each file system, compare alternates the two programs there through run, and a single ratio
// decides the exit code: the tmpfs one when there is one, otherwise that of the only place. The
// in-process time is printed for information and has no part in the verdict.
extern char** environ;

namespace {

const char* const fortune_file = "/usr/share/games/fortunes/de/witze";
const char* const strfile = "/usr/bin/strfile";
constexpr int runs = 31;

// Seconds for one run of the program, or -1 when it failed.
double run(std::vector<std::string> args)
{
    // The pointers lead into the strings of args, which run holds by value, so they stay valid for
    // the spawn; args must not change after this loop.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn and stops after waitpid, so process start-up and exit
    // count for both programs alike.
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Sorts its own copy and needs at least one value. With 31 runs the index is 31 / 2 = 15, the
// exact middle with 15 values on each side.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Pair {
    double ours = 0, theirs = 0; // median seconds
};

bool compare(const std::string& dir, Pair& result)
{
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        double t = run({strfile, "-s", fortune_file, dir + "/witze.dat"});
        double o = run({JOKES_BIN, "build", "--numbered-titles", "Witz", fortune_file, dir});
        // One failed run ends the comparison, since a -1 among the times would pull the median
        // down.
        if (t < 0 || o < 0) {
            std::fprintf(stderr, "a run failed in %s\n", dir.c_str());
            return false;
        }
        theirs.push_back(t);
        ours.push_back(o);
    }
    result = {median(ours), median(theirs)};
    return true;
}

double in_process_build_ms()
{
    std::FILE* f = std::fopen(fortune_file, "rb");
    std::string text;
    char buffer[65536];
    for (std::size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    if (f)
        std::fclose(f);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // The file was read before the loop, so its reading is not timed. Each pass starts with
        // fresh containers, and the time is taken before they are freed.
        auto start = std::chrono::steady_clock::now();
        std::vector<jokes::Joke> all;
        jokes::Diagnostics diag;
        jokes::SourceOptions options;
        options.numbered_titles = true;
        options.title_text = "Witz";
        jokes::read_joke_source(fortune_file, text, options, all, diag);
        jokes::DatabaseImage image;
        std::string error;
        jokes::encode_jokes(all, image, error);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(times);
}

} // namespace

int main()
{
    if (::access(fortune_file, R_OK) != 0 || ::access(strfile, X_OK) != 0) {
        std::printf("needs %s (fortunes-de) and %s (fortune-mod)\n", fortune_file, strfile);
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> places;
    // mkdtemp writes the final name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char disk[] = "/tmp/bench-joke-build-XXXXXX";
    if (::mkdtemp(disk))
        places.push_back({disk, "disk (our build flushes both files to it)"});
    char memory[] = "/dev/shm/bench-joke-build-XXXXXX";
    if (::access("/dev/shm", W_OK) == 0 && ::mkdtemp(memory))
        places.push_back({memory, "tmpfs (no flush costs)"});

    std::printf("build of %s, median of %d runs each, side by side\n", fortune_file, runs);
    bool ok = true, judged = false;
    for (auto& [dir, label] : places) {
        Pair p;
        if (!compare(dir, p))
            return 1;
        double ratio = p.ours / p.theirs;
        std::printf("  %-44s zanibus-jokes %6.2f ms, strfile %6.2f ms: %.2fx\n", label.c_str(), p.ours * 1e3,
                    p.theirs * 1e3, ratio);
        // The goal compares the work of the two programs: judged where writing costs the same.
        if (dir == memory || places.size() == 1) {
            // With both places the disk ratio is printed but not judged; with neither, judged
            // stays false and the result is a miss. For example, 3.0 ms against 2.0 ms gives 1.5
            // and still passes.
            judged = true;
            ok = ratio <= 1.5;
        }
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::printf("  in-process reading and encoding alone: %.2f ms\n", in_process_build_ms());
    std::printf("  %s (goal: at most 1.5x strfile)\n", judged && ok ? "goal met" : "GOAL MISSED");
    return judged && ok ? 0 : 1;
}
