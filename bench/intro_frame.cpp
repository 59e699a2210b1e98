// One frame of the intro's scene, unpaced, with the window drawn: the star steps, the bars, the
// bounce and the window brought up to date, in a 640 x 480 and in a 1280 x 960 window, against
// one memcpy of a 640 x 480 x 4 buffer, all measured in this run. The goals: a frame, window
// included, costs at most that memcpy at either size, and its put into the window beyond the
// drawing at most two.
//
// Two ways to the window are measured. On an X display (Xvfb when there is none) without a GPU
// the program keeps the page in an image shared with the server: a frame draws what was written
// and the server copies the rows shown. The goal is judged on that frame with the window's
// pixels brought up to date, as the window surface is drawn; beside it the same frame with its
// put (the request and what the event loop reads), each frame timed after the server has taken
// the last as at the real pace, and back to back, where each frame waits for the server's copy
// of the last (bench_intro_paced measures the whole of it at the real pace, against the
// offscreen driver). Where no image can be shared (another video driver) the picture is drawn
// into SDL's window surface: that path is timed on the offscreen driver and reported too.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/headless_scene.hpp"
#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/gfx/sdl/sdl_presenter.hpp"
#include "intro/scene.hpp"
#include "tests/intro/support/window_probe.hpp"

namespace {

using clock_type = std::chrono::steady_clock;
namespace d = intro::display;

double cpu_ns()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) * 1000;
}

struct Cost {
    double wall_ns = 0;
    double cpu_ns = 0;
};

template <typename F>
Cost per_call(int count, F f)
{
    const auto start = clock_type::now();
    const double cpu = cpu_ns();
    for (int i = 0; i < count; ++i)
        f(i);
    return Cost{std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / count,
                (cpu_ns() - cpu) / count};
}

// Best of a few rounds, so that another process on the machine does not decide the figure.
template <typename F>
Cost best(int rounds, int count, F f)
{
    Cost b{1e300, 1e300};
    for (int r = 0; r < rounds; ++r) {
        const Cost c = per_call(count, f);
        b.wall_ns = c.wall_ns < b.wall_ns ? c.wall_ns : b.wall_ns;
        b.cpu_ns = c.cpu_ns < b.cpu_ns ? c.cpu_ns : b.cpu_ns;
    }
    return b;
}

constexpr int frames = 2020;  // ten bounce cycles
constexpr double put_goal = 2.0; // memcpy: the put beyond the drawing
constexpr int rounds = 5;

struct Window {
    std::string described;
    Cost drawn;      // the window's pixels brought up to date
    Cost put;        // and put into the window, the last frame taken by the server before each
    Cost unpaced;    // put, back to back: each waits for the server's copy of the last
};

// Frames timed one by one, each after the window system has taken the last: what a frame costs
// at the real pace, where the server is done long before the next one.
template <typename F>
Cost each_after_the_last(intro::sdl::SdlPresenter& window, int count, F f)
{
    Cost total;
    for (int i = 0; i < count; ++i) {
        window_probe::wait_for_window(window);
        const Cost c = per_call(1, f);
        total.wall_ns += c.wall_ns;
        total.cpu_ns += c.cpu_ns;
    }
    return Cost{total.wall_ns / count, total.cpu_ns / count};
}

// Frames of the scene with the window drawn at 1x and 2x, on the display started now, the
// picture brought to the window as `choice` says. `pixels_only`: the presenter can bring the
// window's pixels up to date without putting them.
bool measure_windows(const char* program, d::PresenterChoice choice, Window (&windows)[2], Cost* scene_alone,
                     bool pixels_only)
{
    d::VirtualFrameClock virtual_clock;
    intro::sdl::SdlPresenter window;
    d::Display disp(&window);
    d::DisplayOptions options;
    options.presenter = choice;
    d::configure(disp, options);
    intro::SceneState scene;
    if (!bench::start_scene(disp, virtual_clock, scene)) {
        std::fprintf(stderr, "%s: no display\n", program);
        return false;
    }
    if (scene_alone) {
        d::set_render_enabled(disp, false);
        for (int i = 0; i < 300; ++i)
            intro::scene_frame(disp, scene);
        *scene_alone = best(rounds, frames, [&](int) { intro::scene_frame(disp, scene); });
        d::set_render_enabled(disp, true);
    }
    for (int scale = 1; scale <= 2; ++scale) {
        window_probe::set_window_size(window, 640 * scale, 480 * scale);
        Window& w = windows[scale - 1];
        for (int i = 0; i < 300; ++i)
            intro::scene_frame(disp, scene);
        w.unpaced = best(rounds, frames, [&](int) { intro::scene_frame(disp, scene); });
        Cost put{1e300, 1e300};
        for (int r = 0; r < rounds; ++r) {
            const Cost c = each_after_the_last(window, frames, [&](int) { intro::scene_frame(disp, scene); });
            put.wall_ns = c.wall_ns < put.wall_ns ? c.wall_ns : put.wall_ns;
            put.cpu_ns = c.cpu_ns < put.cpu_ns ? c.cpu_ns : put.cpu_ns;
        }
        w.put = put;
        d::set_render_enabled(disp, !pixels_only);
        w.drawn = best(rounds, frames, [&](int) { intro::scene_frame(disp, scene); });
        d::set_render_enabled(disp, true);
        w.described = window_probe::describe(window);
    }
    intro::gfx_set_mode(disp, 3);
    return true;
}

} // namespace

int main(int, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        if (std::getenv("BENCH_INTRO_FRAME_NESTED")) {
            std::fprintf(stderr, "bench_intro_frame: no X display even under xvfb-run\n");
            return 1;
        }
        setenv("BENCH_INTRO_FRAME_NESTED", "1", 1);
        execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1400x1000x24", argv[0], static_cast<char*>(nullptr));
        std::fprintf(stderr, "bench_intro_frame: no DISPLAY and xvfb-run cannot start\n");
        return 1;
    }
    const std::size_t bytes = 640 * 480 * 4;
    std::vector<std::uint8_t> a(bytes, 1), b(bytes, 2);
    const double memcpy_ns = best(rounds, frames, [&](int i) {
                                 std::memcpy(i & 1 ? a.data() : b.data(), i & 1 ? b.data() : a.data(), bytes);
                                 asm volatile("" : : "r"(a.data()), "r"(b.data()) : "memory");
                             }).wall_ns;

    // The X display as the program finds it: no GPU under Xvfb, the shared image.
    unsetenv("SDL_VIDEODRIVER");
    Window shared[2];
    if (!measure_windows("bench_intro_frame", d::PresenterChoice::automatic, shared, nullptr, true))
        return 1;
    // The window surface, on the offscreen driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Window surface[2];
    Cost scene;
    if (!measure_windows("bench_intro_frame", d::PresenterChoice::surface, surface, &scene, false))
        return 1;

    std::printf("memcpy of 640 x 480 x 4 bytes                 %8.1f us\n", memcpy_ns / 1000);
    std::printf("scene frame alone                             %8.1f us\n", scene.wall_ns / 1000);
    bool ok = true;
    for (const Window& w : shared) {
        const double ratio = w.drawn.wall_ns / memcpy_ns;
        ok = ok && ratio <= 1;
        std::printf("frame with the window drawn (%s)  %8.1f us = %.2f memcpy (goal: at most 1)%s\n",
                    w.described.c_str(), w.drawn.wall_ns / 1000, ratio, ratio <= 1 ? "" : "   MISSED");
        // The put itself (the request, what the event loop reads) beyond the drawing: at most the
        // cost of two copies of the picture (the server's share of the machine moves it by half
        // that; a second put a frame doubles it).
        const double put_ratio = (w.put.wall_ns - w.drawn.wall_ns) / memcpy_ns;
        ok = ok && put_ratio <= put_goal;
        std::printf("  and put into the window: %.1f us once the server has taken the last frame, %.1f us = %.2f "
                    "memcpy beyond the drawing (goal: at most %.1f)%s; back to back, waiting for the server's copy of "
                    "the last: %.1f us, %.1f us of it CPU\n",
                    w.put.wall_ns / 1000, (w.put.wall_ns - w.drawn.wall_ns) / 1000, put_ratio, put_goal,
                    put_ratio <= put_goal ? "" : "   MISSED", w.unpaced.wall_ns / 1000, w.unpaced.cpu_ns / 1000);
    }
    for (const Window& w : surface)
        std::printf("frame with the window drawn (%s)  %8.1f us = %.2f memcpy (where no image can be shared)\n",
                    w.described.c_str(), w.drawn.wall_ns / 1000, w.drawn.wall_ns / memcpy_ns);
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
