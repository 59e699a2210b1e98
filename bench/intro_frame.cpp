// One frame of the intro's scene, unpaced on the offscreen driver, with the window drawn: the
// star steps, the bars, the bounce and the window surface brought up to date, in a 640 x 480
// and in a 1280 x 960 window, against one memcpy of a 640 x 480 x 4 buffer, all measured in this
// run. The goal: a frame, window included, costs at most that memcpy at either size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/headless_scene.hpp"
#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/gfx/presenter.hpp"
#include "intro/scene.hpp"

namespace {

using clock_type = std::chrono::steady_clock;
namespace d = intro::display;

template <typename F>
double ns_per_call(int count, F f)
{
    const auto start = clock_type::now();
    for (int i = 0; i < count; ++i)
        f(i);
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / count;
}

// Best of a few rounds, so that another process on the machine does not decide the figure.
template <typename F>
double best_ns(int rounds, int count, F f)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const double ns = ns_per_call(count, f);
        best = ns < best ? ns : best;
    }
    return best;
}

} // namespace

int main()
{
    d::VirtualFrameClock virtual_clock;
    intro::SceneState scene;
    d::DisplayOptions options;
    options.presenter = d::PresenterChoice::surface;
    d::configure(options);
    if (!bench::start_headless_scene("bench_intro_frame", virtual_clock, scene))
        return 1;

    const int frames = 2020;  // ten bounce cycles
    const int rounds = 5;
    const std::size_t bytes = 640 * 480 * 4;
    std::vector<std::uint8_t> a(bytes, 1), b(bytes, 2);
    const double memcpy_ns = best_ns(rounds, frames, [&](int i) {
        std::memcpy(i & 1 ? a.data() : b.data(), i & 1 ? b.data() : a.data(), bytes);
        asm volatile("" : : "r"(a.data()), "r"(b.data()) : "memory");
    });

    d::set_render_enabled(false);
    for (int i = 0; i < 300; ++i)
        intro::scene_frame(scene);
    const double scene_ns = best_ns(rounds, frames, [&](int) { intro::scene_frame(scene); });
    d::set_render_enabled(true);
    double window_ns[2] = {};
    std::string window[2];
    for (int scale = 1; scale <= 2; ++scale) {
        intro::presenter::set_window_size(640 * scale, 480 * scale);
        for (int i = 0; i < 300; ++i)
            intro::scene_frame(scene);
        window_ns[scale - 1] = best_ns(rounds, frames, [&](int) { intro::scene_frame(scene); });
        window[scale - 1] = intro::presenter::describe();
    }

    std::printf("memcpy of 640 x 480 x 4 bytes                 %8.1f us\n", memcpy_ns / 1000);
    std::printf("scene frame alone                             %8.1f us\n", scene_ns / 1000);
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        const double ratio = window_ns[i] / memcpy_ns;
        ok = ok && ratio <= 1;
        std::printf("frame with the window drawn (%s)  %8.1f us = %.2f memcpy (goal: at most 1)%s\n",
                    window[i].c_str(), window_ns[i] / 1000, ratio, ratio <= 1 ? "" : "   MISSED");
    }
    intro::gfx_set_mode(3);
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
