// The intro paced at 60 frames a second, in a 2x window under X (Xvfb when there is no display)
// and on the offscreen driver, side by side in one run: the spread of the frame intervals
// between the actual wake-ups, their mean, one 202-frame bounce cycle, the CPU of the window
// against the offscreen driver for the same frames, and the threads and resident memory of the
// program itself in its window.
//
//   bench_intro_paced [seconds per measurement=8]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/resident_memory.hpp"
#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/gfx/presenter.hpp"
#include "intro/scene.hpp"

extern char** environ;

namespace {

namespace d = intro::display;

constexpr double frame_ms = 1000.0 / 60.0;

double cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What one paced run measured.
struct Paced {
    std::string window;         // driver, size, presenter
    int intervals = 0;          // frame intervals measured
    double within = 0;          // share of them within 1% of 1/60 s
    double mean_ms = 0;
    double worst_ms = frame_ms; // the interval furthest from 1/60 s
    double cycle_s = 0;         // one bounce cycle
    double cpu_s = 0;           // CPU of the measured frames
    double wall_s = 0;
};

// The scene in this process with the steady clock: each frame's wake-up from the retrace is
// stamped; CPU counts from the first to the last stamp.
int paced_worker(double seconds)
{
    if (intro::gfx_detect_svga(0) == 0) {
        std::fprintf(stderr, "bench_intro_paced: no display\n");
        return 1;
    }
    const int frames = static_cast<int>(seconds * 60);
    std::vector<double> wake_s;
    std::vector<double> cpu_at;
    wake_s.reserve(static_cast<std::size_t>(frames) + 8);
    cpu_at.reserve(static_cast<std::size_t>(frames) + 8);
    d::set_frame_hook([&](std::uint64_t retrace) {
        wake_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
        cpu_at.push_back(cpu_seconds());
        if (static_cast<int>(retrace) >= frames + 12)
            d::queue_key(27, 1);
    });
    intro::gfx_set_mode(25);
    intro::gfx_select_drawing_page(1);
    intro::gfx_set_page_size(640, 540);
    intro::gfx_clear_page();
    intro::gfx_set_window_origin(0, 50);
    intro::run_scene(4711);
    Paced r;
    r.window = intro::presenter::describe();
    intro::gfx_set_mode(3);
    d::set_frame_hook(nullptr);

    // The scene's frames start at retrace 3; the first few settle the window in.
    const std::size_t first = 10;
    if (wake_s.size() < first + 300) {
        std::fprintf(stderr, "bench_intro_paced: only %zu frames\n", wake_s.size());
        return 1;
    }
    const std::size_t last = wake_s.size() - 1;
    for (std::size_t i = first + 1; i <= last; ++i) {
        const double ms = (wake_s[i] - wake_s[i - 1]) * 1000;
        r.within += std::fabs(ms - frame_ms) <= frame_ms / 100 ? 1 : 0;
        if (std::fabs(ms - frame_ms) > std::fabs(r.worst_ms - frame_ms))
            r.worst_ms = ms;
        ++r.intervals;
    }
    r.within /= r.intervals;
    r.wall_s = wake_s[last] - wake_s[first];
    r.mean_ms = r.wall_s * 1000 / static_cast<double>(last - first);
    r.cycle_s = wake_s[first + 202] - wake_s[first];
    r.cpu_s = cpu_at[last] - cpu_at[first];
    std::printf("%d %.6f %.6f %.6f %.6f %.6f %.6f %s\n", r.intervals, r.within, r.mean_ms, r.worst_ms, r.cycle_s,
                r.cpu_s, r.wall_s, r.window.c_str());
    return 0;
}

// Runs this program as a worker with the given video driver ("" for the display's own) and
// reads its figures.
bool run_worker(const char* self, const char* driver, double seconds, Paced& r)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string arg = std::to_string(seconds);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && std::strncmp(*e, "PRELUDIX_", 9) != 0)
            env.push_back(*e);
    if (*driver)
        env.push_back(std::string("SDL_VIDEODRIVER=") + driver);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {self, "--worker", arg.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    char window[256] = {};
    return std::sscanf(out.c_str(), "%d %lf %lf %lf %lf %lf %lf %255[^\n]", &r.intervals, &r.within, &r.mean_ms,
                       &r.worst_ms, &r.cycle_s, &r.cpu_s, &r.wall_s, window) == 8 &&
           (r.window = window, true);
}

// The program itself in its window on this display: threads and resident memory while the
// scene runs (sampled after two seconds), and its exit status.
bool measure_program(long& threads, long& rss_kb, int& status)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && std::strncmp(*e, "PRELUDIX_", 9) != 0)
            env.push_back(*e);
    env.push_back("PRELUDIX_KEYS=180:13");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {PRELUDIX_BIN, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, PRELUDIX_BIN, &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    usleep(2'000'000);
    threads = bench::status_value(std::to_string(pid), "Threads:");
    rss_kb = bench::status_value(std::to_string(pid), "VmRSS:");
    int raw = 0;
    waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--worker") == 0)
        return paced_worker(std::atof(argv[2]));
    const double seconds = argc > 1 ? std::atof(argv[1]) : 8.0;
    if (!std::getenv("DISPLAY")) {
        if (std::getenv("BENCH_INTRO_PACED_NESTED")) {
            std::fprintf(stderr, "bench_intro_paced: no X display even under xvfb-run\n");
            return 1;
        }
        // A virtual X server big enough for the window at twice the size.
        setenv("BENCH_INTRO_PACED_NESTED", "1", 1);
        const std::string arg = std::to_string(seconds);
        execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1400x1000x24", argv[0], arg.c_str(),
               static_cast<char*>(nullptr));
        std::fprintf(stderr, "bench_intro_paced: no DISPLAY and xvfb-run cannot start\n");
        return 1;
    }
    // Window and offscreen driver take turns, so that the load of the machine meets both alike.
    std::vector<Paced> window_runs, offscreen_runs;
    for (int round = 0; round < 2; ++round) {
        Paced w, o;
        if (!run_worker(argv[0], "", seconds, w) || !run_worker(argv[0], "offscreen", seconds, o)) {
            std::fprintf(stderr, "bench_intro_paced: a measurement failed\n");
            return 1;
        }
        window_runs.push_back(w);
        offscreen_runs.push_back(o);
    }
    long threads = -1, rss_kb = -1;
    int status = -1;
    const bool measured = measure_program(threads, rss_kb, status);

    bool ok = true;
    auto judge = [&](bool met) {
        ok = ok && met;
        return met ? "" : "   MISSED";
    };
    double window_cpu = 0, offscreen_cpu = 0, window_wall = 0, offscreen_wall = 0;
    std::printf("window: %s; offscreen: %s\n", window_runs[0].window.c_str(), offscreen_runs[0].window.c_str());
    for (std::size_t i = 0; i < window_runs.size(); ++i) {
        for (const Paced* r : {&window_runs[i], &offscreen_runs[i]}) {
            const bool is_window = r == &window_runs[i];
            std::printf("%s round %zu: %d intervals, %.2f%% within 16.667 ms +- 1%% (goal >= 99%%)%s; mean %.4f ms "
                        "(goal +- 1%%)%s; furthest %.3f ms; bounce cycle %.3f s (goal 3.367 s +- 1%%)%s; CPU %.1f us a "
                        "frame\n",
                        is_window ? "window   " : "offscreen", i + 1, r->intervals, 100 * r->within,
                        judge(r->within >= 0.99), r->mean_ms, judge(std::fabs(r->mean_ms - frame_ms) <= frame_ms / 100),
                        r->worst_ms, r->cycle_s, judge(std::fabs(r->cycle_s - 202 / 60.0) <= 202 / 60.0 / 100),
                        r->cpu_s / r->intervals * 1e6);
            (is_window ? window_cpu : offscreen_cpu) += r->cpu_s;
            (is_window ? window_wall : offscreen_wall) += r->wall_s;
        }
    }
    const double ratio = window_cpu / offscreen_cpu;
    std::printf("CPU of the 2x window: %.2f%% of one core, %.2fx the offscreen driver's %.2f%% (goal <= 1.5x)%s\n",
                100 * window_cpu / window_wall, ratio, 100 * offscreen_cpu / offscreen_wall, judge(ratio <= 1.5));
    std::printf("CPU of the window under 10%% of one core%s\n", judge(window_cpu / window_wall < 0.10));
    if (measured)
        std::printf("preludix in its window: %ld threads (goal <= 4)%s, %ld kB resident (goal <= 40 MB)%s, exit "
                    "status %d (goal 80)%s\n",
                    threads, judge(threads > 0 && threads <= 4), rss_kb, judge(rss_kb > 0 && rss_kb <= 40 * 1024),
                    status, judge(status == 80));
    else
        judge(false), std::printf("preludix could not be started   MISSED\n");
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
