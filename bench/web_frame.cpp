// The native anchor of the intro in the browser: one frame of the scene unpaced, alone and with
// the picture converted for a canvas as the browser's presenter does it (the palette applied to
// 640 x 480 pixels), against one memcpy of 640 x 480 x 4, all in this run. bench/web_page.py
// measures the same frames in the page and reads these figures.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/headless_scene.hpp"
#include "intro/gfx/canvas_image.hpp"
#include "intro/gfx/display.hpp"
#include "intro/gfx/sdl/sdl_presenter.hpp"
#include "intro/scene.hpp"

namespace {

namespace d = intro::display;

// Nanoseconds per call, the best of five rounds of `count`.
template <typename F>
double best_ns(int count, F f)
{
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            f();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / count;
        best = ns < best ? ns : best;
    }
    return best;
}

} // namespace

int main(int, char** argv)
{
    d::VirtualFrameClock clock;
    intro::sdl::SdlPresenter window;
    d::Display disp(&window);
    intro::SceneState scene;
    if (!bench::start_headless_scene(argv[0], disp, clock, scene))
        return 1;
    d::set_render_enabled(disp, false);
    for (int i = 0; i < 300; ++i)
        intro::scene_frame(disp, scene);
    std::array<std::uint32_t, 256> lut{};
    std::vector<std::uint32_t> pixels(d::canvas_pixels);
    const double scene_ns = best_ns(2020, [&] { intro::scene_frame(disp, scene); });
    const double drawn_ns = best_ns(2020, [&] {
        intro::scene_frame(disp, scene);
        d::canvas_palette(disp.state, lut);
        d::canvas_image(disp.state, lut, pixels.data());
    });
    std::vector<std::uint8_t> from(d::canvas_pixels * 4, 1), to(d::canvas_pixels * 4);
    const double memcpy_ns = best_ns(2020, [&] {
        std::memcpy(to.data(), from.data(), to.size());
        asm volatile("" : : "r"(to.data()) : "memory");
    });
    std::printf("native scene frame:                  %8.1f us\n", scene_ns / 1000);
    std::printf("native frame converted for a canvas: %8.1f us\n", drawn_ns / 1000);
    std::printf("native memcpy of 640 x 480 x 4:       %8.1f us\n", memcpy_ns / 1000);
    return 0;
}
