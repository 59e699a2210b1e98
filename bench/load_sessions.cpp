// Load: many door sessions at once from one door directory, nodes 1 to N, each caller on its own
// pty (the door's standard input and output) reading a number of jokes and pressing RETURN as
// soon as the end prompt arrives. Prints the CPU time per joke and the time from a key to the
// complete next page (median, 99th percentile, worst), then checks every node's log and drop file.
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
};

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
    std::string cmd = std::string("'") + JOKES_BIN + "' build '" + dir + "/jokes.txt' '" + dir + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "load_sessions: could not build the joke database\n");
        return 1;
    }
    write_file(dir + "/ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    // The build just run is a child too: the doors' CPU is what the children use from here on.
    const double build_cpu_s = children_cpu_seconds();

    std::vector<Caller> callers(static_cast<std::size_t>(sessions));
    const auto started = Clock::now();
    for (int i = 0; i < sessions; ++i) {
        Caller& c = callers[static_cast<std::size_t>(i)];
        c.node = i + 1;
        const std::string node_dir = dir + "/node" + std::to_string(c.node);
        ::mkdir(node_dir.c_str(), 0755);
        write_file(node_dir + "/DOOR.SYS",
                   testing_door::door_sys("CALLER " + std::to_string(c.node), c.node, 38400, 90, "GR"));
        struct stat st{};
        ::stat((node_dir + "/DOOR.SYS").c_str(), &st);
        c.drop_inode = st.st_ino;
        winsize ws{25, 80, 0, 0};
        c.pid = ::forkpty(&c.fd, nullptr, nullptr, &ws);
        if (c.pid < 0) {
            std::perror("forkpty");
            return 1;
        }
        if (c.pid == 0) {
            if (::chdir(dir.c_str()) != 0)
                ::_exit(126);
            ::unsetenv("TASK");
            ::execl(ZANIBUSS_BIN, ZANIBUSS_BIN, node_dir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    // The callers are served by several threads, each polling its own share of the ptys, so that
    // the scripted callers are not what the figures measure.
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
    std::vector<double> latencies_ms;
    for (const auto& l : share_latencies)
        latencies_ms.insert(latencies_ms.end(), l.begin(), l.end());
    for (int f : share_failed)
        if (f)
            return 1;
    const double wall_s = std::chrono::duration<double>(Clock::now() - started).count();

    const double cpu_s = children_cpu_seconds() - build_cpu_s;

    // Every node: exit code of ESC, its jokes and closing entry in its own log, its drop file
    // written back (a new file) with its own caller still in it.
    int faults = 0;
    for (const Caller& c : callers) {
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
            ++faults;
            std::fprintf(stderr, "node %d: exit %d, %d pages\n%s\n", c.node, c.exit_status, c.pages, log.c_str());
        }
    }

    std::sort(latencies_ms.begin(), latencies_ms.end());
    auto pct = [&](double p) {
        if (latencies_ms.empty())
            return 0.0;
        std::size_t i = static_cast<std::size_t>(p * static_cast<double>(latencies_ms.size() - 1));
        return latencies_ms[i];
    };
    const int shown = sessions * jokes;
    std::printf("%d sessions at once, %d jokes each: %.1f s wall, %.2f s CPU of the doors alone (the database "
                "build before them: %.3f s)\n", sessions, jokes, wall_s, cpu_s, build_cpu_s);
    std::printf("CPU time per joke: %.3f ms (start-up and end included)\n", cpu_s * 1000.0 / shown);
    std::printf("key to complete page over %zu pages: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n",
                latencies_ms.size(), pct(0.5), pct(0.99), latencies_ms.empty() ? 0.0 : latencies_ms.back());
    std::printf("nodes with a fault: %d\n", faults);

    std::string rm = "rm -rf '" + dir + "'";
    (void)!std::system(rm.c_str());
    return faults == 0 ? 0 : 1;
}
