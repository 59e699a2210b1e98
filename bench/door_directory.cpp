// A joke's cost in a door directory of 1,000 entries without screen files (the node directories
// and logs of a 400-node board) against the same in a directory of a few files: the door's CPU
// time (from the scheduler's own account) over a run of jokes, after its start-up, in sessions
// that take turns in the two directories. The goal: the cost per joke in the large directory
// within 1.2x of the small one's, judged on the median of the pairs' ratios.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench/anchor.hpp"
#include "support/pty_caller.hpp"

namespace {

constexpr int jokes = 300;   // a session's measured jokes
constexpr int pairs = 5;
constexpr double goal = 1.2;

long long cpu_ns(pid_t pid)
{
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    schedstat >> ns;
    return ns;
}

void prepare(const testing_door::TempDir& dir, int entries)
{
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    std::vector<std::vector<std::string>> all;
    for (int k = 0; k < 50; ++k)
        all.push_back({"Witz " + std::to_string(k), "Eine Zeile des Witzes " + std::to_string(k) + ".",
                       "Und noch eine."});
    testing_door::write_jokes(dir, all);
    for (int i = 0; i < entries; ++i) {
        if (i % 5 < 2)
            ::mkdir(dir.file("node" + std::to_string(i)).c_str(), 0755);
        else
            dir.write("NODE" + std::to_string(i) + ".LOG", "");
    }
}

// CPU nanoseconds per joke over `jokes` jokes after the first page; -1 when the session failed.
double per_joke_ns(const testing_door::TempDir& dir)
{
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 90, "GR"));
    testing_door::DoorProcess door;
    if (!door.start(bench::door_program(), {dir.path}, dir.path))
        return -1;
    std::size_t from = 0;
    auto next_prompt = [&] {
        if (!door.tty.wait_for("[ESC]", 5000, from))
            return false;
        from = door.tty.seen.find("[ESC]", from) + 5;
        return true;
    };
    if (!next_prompt())
        return -1;
    const long long before = cpu_ns(door.pid);
    for (int j = 0; j < jokes; ++j) {
        door.tty.send("\r");
        if (!next_prompt())
            return -1;
    }
    const long long after = cpu_ns(door.pid);
    door.tty.send("\x1b");
    door.wait_exit(5000);
    return static_cast<double>(after - before) / jokes;
}

} // namespace

int main()
{
    testing_door::TempDir small, large;
    prepare(small, 0);
    prepare(large, 1000);
    std::vector<double> ratios, small_ns, large_ns;
    for (int pair = 0; pair < pairs; ++pair) {
        double s = -1, l = -1;
        if (pair % 2 == 0) {
            s = per_joke_ns(small);
            l = per_joke_ns(large);
        } else {
            l = per_joke_ns(large);
            s = per_joke_ns(small);
        }
        if (s <= 0 || l <= 0) {
            std::puts("a session failed\nGOAL MISSED");
            return 1;
        }
        small_ns.push_back(s);
        large_ns.push_back(l);
        ratios.push_back(l / s);
        std::printf("  pair %d: %.1f us a joke with a few files, %.1f us with 1,000 entries: %.2fx\n", pair + 1,
                    s / 1000, l / 1000, l / s);
    }
    const double ratio = bench::median(ratios);
    const bool ok = ratio <= goal;
    std::printf("CPU per joke, median: %.1f us in a directory of a few files, %.1f us in one of 1,000 entries "
                "without screens; median of the pairs' ratios %.2fx (goal <= %.1fx)%s\n",
                bench::median(small_ns) / 1000, bench::median(large_ns) / 1000, ratio, goal, ok ? "" : "   MISSED");
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
