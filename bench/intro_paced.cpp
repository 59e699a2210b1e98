// The intro paced at 60 frames a second, in a 2x window under X (Xvfb when there is no display)
// and on the offscreen driver, side by side in one run: the spread of the frame intervals
// between the actual wake-ups (judged against the anchor, a bare sleep loop on the same clock run
// beside each measurement, which meets the same load), their mean, one 202-frame bounce cycle, the CPU of the window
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
#include <functional>
#include <string>
#include <vector>

#include "bench/resident_memory.hpp"
#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/gfx/sdl/sdl_presenter.hpp"
#include "intro/scene.hpp"
#include "tests/intro/support/window_probe.hpp"

extern char** environ;

namespace {

namespace d = intro::display;

constexpr double frame_ms = 1000.0 / 60.0;
// The share of frame intervals off by more than 1% that the intro may add to those of a bare
// sleep loop on the same clock, run beside it.
constexpr double added_misses_goal = 0.05;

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

// The frame intervals of the stamps from the 11th on, as the figures of one run.
bool figures_of(const std::vector<double>& wake_s, const std::vector<double>& cpu_at, Paced& r)
{
    // The scene's frames start at retrace 3; the first few settle the window in.
    const std::size_t first = 10;
    if (wake_s.size() < first + 300) {
        std::fprintf(stderr, "bench_intro_paced: only %zu frames\n", wake_s.size());
        return false;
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
    return true;
}

void print_figures(const Paced& r)
{
    std::printf("%d %.6f %.6f %.6f %.6f %.6f %.6f %s\n", r.intervals, r.within, r.mean_ms, r.worst_ms, r.cycle_s,
                r.cpu_s, r.wall_s, r.window.c_str());
}

// The steady clock, which the display asks to sleep once for each retrace; `woken` runs as each
// sleep ends.
class StampedClock final : public d::FrameClock {
public:
    std::chrono::nanoseconds now() override { return d::steady_frame_clock().now(); }
    void sleep_until(std::chrono::nanoseconds when) override
    {
        d::steady_frame_clock().sleep_until(when);
        woken();
    }

    std::function<void()> woken;
};

// The scene in this process with the steady clock: each frame's wake-up from the retrace is
// stamped; CPU counts from the first to the last stamp.
int paced_worker(double seconds)
{
    intro::sdl::SdlPresenter window;
    d::Display disp(&window);
    if (intro::gfx_detect_svga(disp, 0) == 0) {
        std::fprintf(stderr, "bench_intro_paced: no display\n");
        return 1;
    }
    const int frames = static_cast<int>(seconds * 60);
    std::vector<double> wake_s;
    std::vector<double> cpu_at;
    wake_s.reserve(static_cast<std::size_t>(frames) + 8);
    cpu_at.reserve(static_cast<std::size_t>(frames) + 8);
    StampedClock clock;
    clock.woken = [&] {
        const std::uint64_t retrace = disp.state.retraces + 1;  // the one this wake-up ends
        wake_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
        cpu_at.push_back(cpu_seconds());
        if (static_cast<int>(retrace) >= frames + 12)
            d::queue_key(disp.state, 27, 1);
    };
    d::set_frame_clock(disp, &clock);
    intro::gfx_set_mode(disp, 25);
    intro::gfx_select_drawing_page(disp, 1);
    intro::gfx_set_page_size(disp, 640, 540);
    intro::gfx_clear_page(disp);
    intro::gfx_set_window_origin(disp, 0, 50);
    intro::run_scene(disp, 4711);
    Paced r;
    r.window = window_probe::describe(window);
    intro::gfx_set_mode(disp, 3);

    if (!figures_of(wake_s, cpu_at, r))
        return 1;
    print_figures(r);
    return 0;
}

// The anchor: a bare loop on the same clock and the same retrace, doing nothing between the
// wake-ups, for as many frames as a worker measures.
int anchor_worker(double seconds)
{
    const int frames = static_cast<int>(seconds * 60) + 12;
    std::vector<double> wake_s, cpu_at;
    d::Retrace retrace;
    d::FrameClock& clock = d::steady_frame_clock();
    for (int i = 0; i < frames; ++i) {
        d::wait_for_retrace(retrace, clock);
        wake_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
        cpu_at.push_back(cpu_seconds());
    }
    Paced r;
    r.window = "bare sleep loop";
    if (!figures_of(wake_s, cpu_at, r))
        return 1;
    print_figures(r);
    return 0;
}

// A worker started: its process and the pipe its figures come on.
struct Started {
    pid_t pid = -1;
    int out = -1;
};

// Starts this program as a worker ("--worker", with the given video driver, "" for the
// display's own) or as the anchor ("--anchor").
Started start_worker(const char* self, const char* mode, const char* driver, double seconds)
{
    Started st;
    int fds[2];
    if (pipe(fds) != 0)
        return st;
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
    const char* argv[] = {self, mode, arg.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int spawned = posix_spawn(&st.pid, self, &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        st.pid = -1;
        return st;
    }
    st.out = fds[0];
    return st;
}

// Reads a started worker's figures and waits for its end.
bool collect_worker(const Started& st, Paced& r)
{
    if (st.pid < 0)
        return false;
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(st.out, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(st.out);
    int status = 0;
    if (waitpid(st.pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    char window[256] = {};
    return std::sscanf(out.c_str(), "%d %lf %lf %lf %lf %lf %lf %255[^\n]", &r.intervals, &r.within, &r.mean_ms,
                       &r.worst_ms, &r.cycle_s, &r.cpu_s, &r.wall_s, window) == 8 &&
           (r.window = window, true);
}

// A worker with the given video driver and, over the same seconds beside it, the anchor.
bool run_paired(const char* self, const char* driver, double seconds, Paced& r, Paced& anchor)
{
    const Started a = start_worker(self, "--anchor", "", seconds);
    const Started w = start_worker(self, "--worker", driver, seconds);
    const bool worker_ok = collect_worker(w, r);
    const bool anchor_ok = collect_worker(a, anchor);
    return worker_ok && anchor_ok;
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
    if (argc > 2 && std::strcmp(argv[1], "--anchor") == 0)
        return anchor_worker(std::atof(argv[2]));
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
    // Window and offscreen driver take turns, so that the load of the machine meets both alike,
    // each with the anchor running beside it over the same seconds.
    std::vector<Paced> window_runs, offscreen_runs, window_anchors, offscreen_anchors;
    for (int round = 0; round < 2; ++round) {
        Paced w, o, wa, oa;
        if (!run_paired(argv[0], "", seconds, w, wa) || !run_paired(argv[0], "offscreen", seconds, o, oa)) {
            std::fprintf(stderr, "bench_intro_paced: a measurement failed\n");
            return 1;
        }
        window_runs.push_back(w);
        offscreen_runs.push_back(o);
        window_anchors.push_back(wa);
        offscreen_anchors.push_back(oa);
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
            const Paced& a = is_window ? window_anchors[i] : offscreen_anchors[i];
            std::printf("%s round %zu: %d intervals, %.2f%% within 16.667 ms +- 1%%, the anchor beside it %.2f%%; "
                        "mean %.4f ms (goal +- 1%%)%s; furthest %.3f ms "
                        "(anchor %.3f ms); bounce cycle %.3f s (goal 3.367 s +- 1%%)%s; CPU %.1f us a frame\n",
                        is_window ? "window   " : "offscreen", i + 1, r->intervals, 100 * r->within, 100 * a.within,
                        r->mean_ms, judge(std::fabs(r->mean_ms - frame_ms) <= frame_ms / 100), r->worst_ms,
                        a.worst_ms, r->cycle_s, judge(std::fabs(r->cycle_s - 202 / 60.0) <= 202 / 60.0 / 100),
                        r->cpu_s / r->intervals * 1e6);
            (is_window ? window_cpu : offscreen_cpu) += r->cpu_s;
            (is_window ? window_wall : offscreen_wall) += r->wall_s;
        }
    }
    // The misses of all rounds together against the anchors' beside them.
    for (bool is_window : {true, false}) {
        const std::vector<Paced>& runs = is_window ? window_runs : offscreen_runs;
        const std::vector<Paced>& anchors = is_window ? window_anchors : offscreen_anchors;
        double within = 0, anchor_within = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            within += runs[i].within / static_cast<double>(runs.size());
            anchor_within += anchors[i].within / static_cast<double>(anchors.size());
        }
        const double added = anchor_within - within;
        std::printf("%s, all rounds: %.2f%% of the intervals within 1%%, the bare sleep loop beside it %.2f%%: the "
                    "intro misses %.2f%% more (goal <= %.0f%%)%s\n",
                    is_window ? "window" : "offscreen", 100 * within, 100 * anchor_within, 100 * added,
                    100 * added_misses_goal, judge(added <= added_misses_goal));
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
