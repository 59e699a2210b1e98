// Building joke databases with zanibus-jokes against indexing the same sources with strfile, both
// run as programs, taking turns, pair after pair, on the same file systems: the German fortune
// file (1,070 jokes), and 100,000 jokes put together at run time from every fortune file
// installed (Debian's fortune packages). Each goal is judged on the median of the pairs' ratios,
// so that the machine's load meets both programs alike; the peak memory of both is told, and
// ours is judged: within a few MB, and flat in the source's size.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/anchor.hpp"
#include "tools/zanibus_jokes/joke_format.hpp"
#include "tools/zanibus_jokes/joke_source.hpp"

// Times each program as a child process and compares the medians. main makes a scratch directory
// on each file system, compare alternates the two programs there through run, and a single ratio
// decides the exit code: the tmpfs one when there is one, otherwise that of the only place. The
// in-process time is printed for information and has no part in the verdict.
extern char** environ;

namespace {

const char* const fortune_file = "/usr/share/games/fortunes/de/witze";
const char* const fortune_dir = "/usr/share/games/fortunes";
const char* const strfile = "/usr/bin/strfile";
constexpr int large_jokes = 100'000;
constexpr double small_goal = 1.5;      // times strfile's, for the 1,070 jokes (start-up counts)
constexpr double large_goal = 1.3;      // times strfile's, for the 100,000
constexpr long memory_goal_kb = 4096;   // peak resident memory of the 100,000-joke build
constexpr long growth_goal_kb = 1024;   // more than for the 1,070 jokes

struct Run {
    double seconds = -1; // -1: the run failed
    long peak_kb = 0;
};

// Through the anchor's --run, so that the peak memory is the program's own.
Run run(std::vector<std::string> args)
{
    args.insert(args.begin(), {ANCHOR_BIN, "--run"});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    Run r;
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[128];
    for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (spawned != 0)
        return r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    long long ns = 0;
    long kb = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(out.c_str(), "%lld %ld", &ns, &kb) == 2)
        r = {static_cast<double>(ns) / 1e9, kb};
    return r;
}

struct Pairs {
    std::vector<double> ours_ms, theirs_ms, ratios;
    std::vector<double> ours_kb, theirs_kb;
    bool ok = false;
};

// `count` pairs of builds of `source` into `dir`, the order changing from pair to pair.
Pairs compare(const std::string& source, const std::string& dir, int count)
{
    Pairs p;
    for (int i = 0; i < count; ++i) {
        Run ours, theirs;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (i % 2 == 0))
                ours = run({bench::jokes_program(), "build", "--numbered-titles", "Witz", "--replace", source, dir});
            else
                theirs = run({strfile, "-s", source, dir + "/source.dat"});
        }
        if (ours.seconds < 0 || theirs.seconds < 0) {
            std::fprintf(stderr, "a build of %s failed in %s\n", source.c_str(), dir.c_str());
            return p;
        }
        p.ours_ms.push_back(ours.seconds * 1e3);
        p.theirs_ms.push_back(theirs.seconds * 1e3);
        p.ratios.push_back(ours.seconds / theirs.seconds);
        p.ours_kb.push_back(static_cast<double>(ours.peak_kb));
        p.theirs_kb.push_back(static_cast<double>(theirs.peak_kb));
    }
    p.ok = true;
    return p;
}

bool valid_utf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
                return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Every installed fortune file in UTF-8 (their indexes and links left out), depth first.
void fortune_files(const std::string& dir, std::vector<std::string>& files)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        const std::string path = dir + "/" + n;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            fortune_files(path, files);
        else if (S_ISREG(st.st_mode) && !n.ends_with(".dat"))
            files.push_back(path);
    }
}

// 100,000 jokes taken in turn from the installed fortune files, over and over; the bytes.
std::size_t write_large_source(const std::string& path)
{
    std::vector<std::string> files;
    fortune_files(fortune_dir, files);
    std::vector<std::string> jokes;
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string t = text.str();
        if (!valid_utf8(t))
            continue;
        std::size_t at = 0;
        while (at < t.size()) {
            std::size_t end = t.find("\n%\n", at);
            if (end == std::string::npos)
                end = t.size();
            if (end > at)
                jokes.push_back(t.substr(at, end - at) + "\n%\n");
            at = end + 3;
        }
    }
    if (jokes.empty())
        return 0;
    std::ofstream out(path, std::ios::binary);
    std::size_t bytes = 0;
    for (int i = 0; i < large_jokes; ++i) {
        const std::string& j = jokes[static_cast<std::size_t>(i) % jokes.size()];
        out << j;
        bytes += j.size();
    }
    return out ? bytes : 0;
}

double in_process_build_ms()
{
    std::ifstream in(fortune_file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    std::vector<double> times;
    for (int i = 0; i < 31; ++i) {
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
    return bench::median(times);
}

} // namespace

int main()
{
    if (::access(fortune_file, R_OK) != 0 || ::access(strfile, X_OK) != 0) {
        std::printf("needs %s (fortunes-de) and %s (fortune-mod)\nGOAL MISSED\n", fortune_file, strfile);
        return 1;
    }
    struct Place {
        std::string dir;
        const char* label;
        bool judged;
    };
    std::vector<Place> places;
    char memory[] = "/dev/shm/bench-joke-build-XXXXXX";
    const bool have_memory = ::access("/dev/shm", W_OK) == 0 && ::mkdtemp(memory);
    if (have_memory)
        places.push_back({memory, "tmpfs (no flush costs)", true});
    char disk[] = "/tmp/bench-joke-build-XXXXXX";
    if (::mkdtemp(disk))
        places.push_back({disk, "disk (our build flushes both files to it)", !have_memory});
    if (places.empty())
        return 1;
    const std::string large = places.front().dir + "/fortunes-100000.txt";
    const std::size_t large_bytes = write_large_source(large);
    if (large_bytes == 0) {
        std::printf("no fortune files to build 100,000 jokes from\nGOAL MISSED\n");
        return 1;
    }

    bool ok = true;
    auto judge = [&](bool met) {
        ok = ok && met;
        return met ? "" : "   MISSED";
    };
    std::vector<double> small_kb;
    struct Set {
        std::string source;
        std::string label;
        int pairs;
        double goal;
    };
    const Set sets[] = {
        {fortune_file, "witze (1,070 jokes)", 31, small_goal},
        {large, "100,000 jokes (" + std::to_string(large_bytes / 1000) + " kB from the fortune files)", 15, large_goal},
    };
    for (const Set& set : sets) {
        std::printf("%s, zanibus-jokes against strfile, pairs taking turns:\n", set.label.c_str());
        for (const Place& place : places) {
            const Pairs p = compare(set.source, place.dir, place.judged ? set.pairs : 5);
            if (!p.ok) {
                std::puts("GOAL MISSED");
                return 1;
            }
            const double ratio = bench::median(p.ratios);
            std::printf("  %-44s %2zu pairs: zanibus-jokes %7.2f ms, strfile %7.2f ms (medians); median ratio %.2fx",
                        place.label, p.ratios.size(), bench::median(p.ours_ms), bench::median(p.theirs_ms), ratio);
            if (place.judged)
                std::printf(" (goal <= %.1fx)%s", set.goal, judge(ratio <= set.goal));
            std::printf("\n");
            if (!place.judged)
                continue;
            const double ours_kb = bench::median(p.ours_kb), theirs_kb = bench::median(p.theirs_kb);
            std::printf("  %-44s peak memory: zanibus-jokes %.0f kB, strfile %.0f kB", "", ours_kb, theirs_kb);
            if (set.source == large)
                std::printf(" (goal <= %ld kB)%s; %+.0f kB over the 1,070 jokes' (goal <= %ld kB)%s", memory_goal_kb,
                            judge(ours_kb <= static_cast<double>(memory_goal_kb)), ours_kb - bench::median(small_kb),
                            growth_goal_kb,
                            judge(ours_kb - bench::median(small_kb) <= static_cast<double>(growth_goal_kb)));
            else
                small_kb = p.ours_kb;
            std::printf("\n");
        }
    }
    std::printf("in-process reading and encoding of the 1,070 jokes alone: %.2f ms\n", in_process_build_ms());
    for (const Place& place : places)
        std::system(("rm -rf '" + place.dir + "'").c_str());
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
