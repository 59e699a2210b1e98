// Load: many door sessions at once from one door directory, nodes 1 to N, each caller on its own
// pty (the door's standard input and output) reading a number of jokes and pressing RETURN as
// soon as the end prompt arrives. Prints the CPU time per joke and the time from a key to the
// complete next page (median, 99th percentile, worst), then checks every node's log and drop file.
// The same number of anchors (bench/anchor.hpp), each replaying a door's recorded session with
// the same waits, take turns with the doors, round after round: the key-to-page times of the
// doors are judged against the anchors', which meet the same load.
//
//   bench_load_sessions [sessions=100] [jokes=50]
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/anchor.hpp"
#include "support/pty_caller.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const char* const end_prompt = "Ende = [ESC]";

struct Caller {
    int node = 0;
    pid_t pid = -1;
    int fd = -1;               // pty master: the caller's end
    std::string tail;          // the last bytes received, to find the prompt across reads
    int pages = 0;             // end prompts seen
    bool key_pending = false;  // a key was sent and its page has not come yet
    Clock::time_point key_at;
    bool done = false;         // ESC sent
    int exit_status = -1;
    ino_t drop_inode = 0;
    std::string* record = nullptr; // everything received, when kept
};

// The key-to-page goals: the doors' median and 99th percentile at most this much over the
// anchors'.
constexpr double p50_over_anchor_ms = 1.5;
constexpr double p99_over_anchor_ms = 10;
constexpr int rounds = 3; // of doors and of anchors, taking turns

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

int count_of(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

// CPU seconds (user + system) of every child waited for so far.
double children_cpu_seconds()
{
    rusage ru{};
    ::getrusage(RUSAGE_CHILDREN, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Serves a share of the callers until all of their doors have ended: answers the terminal
// query, presses RETURN at each end prompt (ESC after the last joke) and notes the time from a
// key to its page. Non-zero when the doors were still running after five minutes.
int serve_callers(std::vector<Caller*>& callers, int jokes, Clock::time_point started,
                  std::vector<double>& latencies_ms)
{
    const int sessions = static_cast<int>(callers.size());
    int running = sessions;
    std::vector<pollfd> fds(static_cast<std::size_t>(sessions));
    while (running > 0) {
        for (int i = 0; i < sessions; ++i)
            fds[static_cast<std::size_t>(i)] = {callers[static_cast<std::size_t>(i)]->fd, POLLIN, 0};
        ::poll(fds.data(), fds.size(), 100);
        for (int i = 0; i < sessions; ++i) {
            Caller& c = *callers[static_cast<std::size_t>(i)];
            if (c.fd < 0 || !(fds[static_cast<std::size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[8192];
            ssize_t n = ::read(c.fd, buf, sizeof buf);
            const auto now = Clock::now();
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                ::close(c.fd);
                c.fd = -1;
                int status = 0;
                ::waitpid(c.pid, &status, 0);
                c.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                --running;
                continue;
            }
            c.tail.append(buf, static_cast<std::size_t>(n));
            if (c.record)
                c.record->append(buf, static_cast<std::size_t>(n));
            if (c.tail.find("\x1b[6n") != std::string::npos) { // the terminal query
                c.tail.erase(0, c.tail.find("\x1b[6n") + 4);
                (void)!::write(c.fd, "\x1b[1;1R", 6);
            }
            std::size_t at = c.tail.find(end_prompt);
            if (at != std::string::npos) {
                c.tail.erase(0, at + std::strlen(end_prompt));
                ++c.pages;
                if (c.key_pending) {
                    latencies_ms.push_back(std::chrono::duration<double, std::milli>(now - c.key_at).count());
                    c.key_pending = false;
                }
                if (c.pages < jokes) {
                    c.key_at = Clock::now();
                    c.key_pending = true;
                    (void)!::write(c.fd, "\r", 1);
                } else if (!c.done) {
                    c.done = true;
                    (void)!::write(c.fd, "\x1b", 1);
                }
            } else if (c.tail.size() > 64) {
                c.tail.erase(0, c.tail.size() - 64);
            }
        }
        if (Clock::now() - started > std::chrono::minutes(5)) {
            std::fprintf(stderr, "load_sessions: sessions still running after 5 minutes\n");
            for (Caller* c : callers)
                if (c->fd >= 0)
                    ::kill(c->pid, SIGKILL);
            return 1;
        }
    }
    return 0;
}



struct Round {
    std::vector<double> latencies_ms;
    double wall_s = 0;
    double cpu_s = 0;
    int faults = 0;
    bool ok = false;
};

// One round of `sessions` doors (or anchors replaying `script`) at once, node after node, served by
// several threads, each polling its own share of the ptys, so that the scripted callers are not
// what the figures measure. The doors' logs and drop files are checked afterwards.
Round run_round(const std::string& dir, int sessions, int jokes, const std::string& script, int first_node = 1,
                std::string* record = nullptr)
{
    Round round;
    const bool doors = script.empty();
    const double cpu_before = children_cpu_seconds();
    std::vector<Caller> callers(static_cast<std::size_t>(sessions));
    const auto started = Clock::now();
    for (int i = 0; i < sessions; ++i) {
        Caller& c = callers[static_cast<std::size_t>(i)];
        c.node = first_node + i;
        c.record = record;
        const std::string node_dir = dir + "/node" + std::to_string(c.node);
        ::mkdir(node_dir.c_str(), 0755);
        ::unlink((dir + "/ZANIBUS" + std::to_string(c.node) + ".LOG").c_str());
        write_file(node_dir + "/DOOR.SYS",
                   testing_door::door_sys("CALLER " + std::to_string(c.node), c.node, 38400, 90, "GR"));
        struct stat st{};
        ::stat((node_dir + "/DOOR.SYS").c_str(), &st);
        c.drop_inode = st.st_ino;
        winsize ws{25, 80, 0, 0};
        c.pid = ::forkpty(&c.fd, nullptr, nullptr, &ws);
        if (c.pid < 0) {
            std::perror("forkpty");
            return round;
        }
        if (c.pid == 0) {
            if (::chdir(dir.c_str()) != 0)
                ::_exit(126);
            ::unsetenv("TASK");
            const std::string door = bench::door_program();
            if (doors)
                ::execl(door.c_str(), door.c_str(), node_dir.c_str(), static_cast<char*>(nullptr));
            else
                ::execl(ANCHOR_BIN, ANCHOR_BIN, "--replay", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    const int threads = std::max(1, std::min(sessions, 8));
    std::vector<std::vector<Caller*>> shares(static_cast<std::size_t>(threads));
    for (int i = 0; i < sessions; ++i)
        shares[static_cast<std::size_t>(i % threads)].push_back(&callers[static_cast<std::size_t>(i)]);
    std::vector<std::vector<double>> share_latencies(static_cast<std::size_t>(threads));
    std::vector<int> share_failed(static_cast<std::size_t>(threads), 0);
    {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                share_failed[static_cast<std::size_t>(t)] =
                    serve_callers(shares[static_cast<std::size_t>(t)], jokes, started,
                                  share_latencies[static_cast<std::size_t>(t)]);
            });
        for (std::thread& w : workers)
            w.join();
    }
    for (const auto& l : share_latencies)
        round.latencies_ms.insert(round.latencies_ms.end(), l.begin(), l.end());
    for (int f : share_failed)
        if (f)
            return round;
    round.wall_s = std::chrono::duration<double>(Clock::now() - started).count();
    round.cpu_s = children_cpu_seconds() - cpu_before;

    // Every node: exit code of ESC, its jokes and closing entry in its own log, its drop file
    // written back (a new file) with its own caller still in it.
    for (const Caller& c : callers) {
        if (!doors) {
            if (c.exit_status != 0 || c.pages != jokes) {
                ++round.faults;
                std::fprintf(stderr, "anchor %d: exit %d, %d pages\n", c.node, c.exit_status, c.pages);
            }
            continue;
        }
        const std::string log = read_file(dir + "/ZANIBUS" + std::to_string(c.node) + ".LOG");
        const std::string drop = read_file(dir + "/node" + std::to_string(c.node) + "/DOOR.SYS");
        struct stat st{};
        ::stat((dir + "/node" + std::to_string(c.node) + "/DOOR.SYS").c_str(), &st);
        const std::string name = "Caller " + std::to_string(c.node) + " ";
        bool ok = c.exit_status == 27 && c.pages == jokes && count_of(log, "  Joke shown\r\n") == jokes &&
                  log.size() >= 14 && log.compare(log.size() - 14, 14, "Exiting door\r\n") == 0 &&
                  count_of(log, name) >= 2 && count_of(log, "Caller ") == count_of(log, name) &&
                  st.st_ino != c.drop_inode &&
                  drop.find("\r\nCALLER " + std::to_string(c.node) + "\r\n") != std::string::npos &&
                  drop.find("\r\n" + std::to_string(c.node) + "\r\n") != std::string::npos;
        if (!ok) {
            ++round.faults;
            std::fprintf(stderr, "node %d: exit %d, %d pages\n%s\n", c.node, c.exit_status, c.pages, log.c_str());
        }
    }
    round.ok = true;
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 100;
    const int jokes = argc > 2 ? std::atoi(argv[2]) : 50;

    char tmpl[] = "/tmp/zanibus-load.XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;
    // 200 jokes of 3 to 12 lines: no page pause, so every key brings one whole page.
    std::string source;
    for (int k = 0; k < 200; ++k) {
        source += "Witz Nummer " + std::to_string(k) + "\n";
        for (int j = 0; j < 3 + k % 10; ++j)
            source += "Zeile " + std::to_string(j) + " des Witzes " + std::to_string(k) +
                      ", mit etwas Text, damit sie eine Zeile fuellt.\n";
        source += "%\n";
    }
    write_file(dir + "/jokes.txt", source);
    const double cpu_at_start = children_cpu_seconds();
    std::string cmd = "'" + bench::jokes_program() + "' build '" + dir + "/jokes.txt' '" + dir + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "load_sessions: could not build the joke database\n");
        return 1;
    }
    write_file(dir + "/ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    const double build_cpu_s = children_cpu_seconds() - cpu_at_start;

    // One door's session recorded, on a node of its own, for the anchors to replay.
    std::string recorded;
    const Round recording = run_round(dir, 1, jokes, "", sessions + 1, &recorded);
    std::vector<bench::ReplayStep> steps;
    // The cursor request only where the drop file left the terminal unknown; the RIP request always.
    std::vector<bench::ReplayCut> cuts;
    if (recorded.find("\x1b[6n") != std::string::npos)
        cuts.push_back({"\x1b[6n", "R", 660});
    cuts.push_back({"\r\x1b[!\r   \r", "RIP", 660});
    for (int k = 0; k < jokes; ++k)
        cuts.push_back({end_prompt, "", -1});
    if (!recording.ok || !bench::cut_replay(recorded, cuts, steps)) {
        std::fprintf(stderr, "load_sessions: no session of the door to replay (%s, %zu bytes)\n",
                     recording.ok ? "not as expected" : "it failed", recorded.size());
        return 1;
    }
    const std::string script = dir + "/session.replay";
    write_file(script, bench::encode_replay(steps));

    std::vector<double> door_latencies, anchor_latencies;
    double door_cpu_s = 0, door_wall_s = 0, anchor_wall_s = 0;
    int faults = 0;
    for (int r = 0; r < rounds; ++r) {
        for (bool doors : {r % 2 == 0, r % 2 != 0}) {
            const Round round = run_round(dir, sessions, jokes, doors ? "" : script);
            if (!round.ok)
                return 1;
            faults += round.faults;
            (doors ? door_latencies : anchor_latencies)
                .insert((doors ? door_latencies : anchor_latencies).end(), round.latencies_ms.begin(),
                        round.latencies_ms.end());
            (doors ? door_wall_s : anchor_wall_s) += round.wall_s;
            if (doors)
                door_cpu_s += round.cpu_s;
        }
    }

    const int shown = sessions * jokes * rounds;
    const double door_p50 = bench::percentile(door_latencies, 0.5), door_p99 = bench::percentile(door_latencies, 0.99);
    const double anchor_p50 = bench::percentile(anchor_latencies, 0.5);
    const double anchor_p99 = bench::percentile(anchor_latencies, 0.99);
    bool ok = faults == 0;
    auto judge = [&](bool met) {
        ok = ok && met;
        return met ? "" : "   MISSED";
    };
    std::printf("%d sessions at once, %d jokes each, %d rounds of doors and of anchors taking turns: doors %.1f s "
                "wall, %.2f s CPU (the database build before them: %.3f s); anchors %.1f s wall\n",
                sessions, jokes, rounds, door_wall_s, door_cpu_s, build_cpu_s, anchor_wall_s);
    std::printf("CPU time per joke: %.3f ms (start-up and end included)\n", door_cpu_s * 1000.0 / shown);
    std::printf("key to complete page over %zu pages: doors median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n",
                door_latencies.size(), door_p50, door_p99,
                door_latencies.empty() ? 0.0 : *std::max_element(door_latencies.begin(), door_latencies.end()));
    std::printf("                      anchors median %.2f ms, 99th percentile %.2f ms\n", anchor_p50, anchor_p99);
    std::printf("doors over the anchors: median %+.2f ms (goal <= %.1f ms)%s, 99th percentile %+.2f ms (goal <= %.0f "
                "ms)%s\n",
                door_p50 - anchor_p50, p50_over_anchor_ms, judge(door_p50 - anchor_p50 <= p50_over_anchor_ms),
                door_p99 - anchor_p99, p99_over_anchor_ms, judge(door_p99 - anchor_p99 <= p99_over_anchor_ms));
    std::printf("nodes with a fault: %d%s\n", faults, faults ? "   MISSED" : "");
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");

    std::string rm = "rm -rf '" + dir + "'";
    (void)!std::system(rm.c_str());
    return ok ? 0 : 1;
}
