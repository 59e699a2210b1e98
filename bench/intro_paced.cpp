// The intro paced at 60 frames a second in a window under X (Xvfb when there is no display):
// the mean frame interval over 600 frames, the time of one 202-frame bounce cycle, and the
// share of one core the program uses over 30 s at 2x scale. Usage: bench_intro_paced [seconds]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/gfx/presenter.hpp"
#include "intro/scene.hpp"

namespace {

double cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    namespace d = intro::display;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    if (!std::getenv("DISPLAY")) {
        if (std::getenv("BENCH_INTRO_PACED_NESTED")) {
            std::fprintf(stderr, "bench_intro_paced: no X display even under xvfb-run\n");
            return 1;
        }
        // A virtual X server big enough for the window at twice the size.
        setenv("BENCH_INTRO_PACED_NESTED", "1", 1);
        const std::string self = argv[0];
        const std::string arg = argc > 1 ? argv[1] : "30";
        execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1400x1000x24", self.c_str(), arg.c_str(),
               static_cast<char*>(nullptr));
        std::fprintf(stderr, "bench_intro_paced: no DISPLAY and xvfb-run cannot start; skipped\n");
        return 0;
    }
    unsetenv("SDL_VIDEODRIVER");
    if (intro::gfx_detect_svga(0) == 0) {
        std::fprintf(stderr, "bench_intro_paced: no display\n");
        return 1;
    }
    std::vector<double> stamps;
    stamps.reserve(static_cast<std::size_t>(seconds * 60) + 100);
    const auto start = std::chrono::steady_clock::now();
    const int wanted_frames = static_cast<int>(seconds * 60);
    d::set_frame_hook([&](std::uint64_t retrace) {
        stamps.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (static_cast<int>(retrace) >= wanted_frames + 2)
            d::queue_key(27, 1);
    });
    const double cpu_start = cpu_seconds();
    intro::gfx_set_mode(25);
    intro::gfx_select_drawing_page(1);
    intro::gfx_set_page_size(640, 540);
    intro::gfx_clear_page();
    intro::gfx_set_window_origin(0, 50);
    intro::run_scene(4711);
    const double wall = stamps.back() - stamps.front();
    const double cpu = cpu_seconds() - cpu_start;
    const std::string window = intro::presenter::describe();
    intro::gfx_set_mode(3);
    d::set_frame_hook(nullptr);

    // Frames of the scene start at retrace 3 (the flow's origin and the blank page come first).
    const std::size_t first = 2;
    const std::size_t n = stamps.size() - first > 600 ? 600 : stamps.size() - first - 1;
    const double mean = (stamps[first + n] - stamps[first]) / static_cast<double>(n);
    const double cycle = stamps[first + 202] - stamps[first];
    std::printf("window: %s\n", window.c_str());
    std::printf("mean frame interval over %zu frames: %.3f ms (goal 16.667 ms +- 1%%)\n", n, mean * 1000);
    std::printf("one bounce cycle of 202 frames: %.3f s (goal 3.37 s)\n", cycle);
    std::printf("CPU over %.1f s: %.1f%% of one core (goal under 10%%)\n", wall, 100 * cpu / wall);
    return 0;
}
