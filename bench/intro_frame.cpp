// One frame of the intro's scene, unpaced on the offscreen driver: the star steps, the bars, the
// bounce and bringing the window's 32-bit pixels up to date, next to a memcpy of one 640 x 480
// ARGB frame and SDL's own INDEX8 -> ARGB8888 blit of the window, all measured in this run.
#include <SDL.h>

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
    if (!bench::start_headless_scene("bench_intro_frame", virtual_clock, scene))
        return 1;

    const int frames = 3000;
    const int rounds = 5;
    d::set_render_enabled(false);
    for (int i = 0; i < 300; ++i)
        intro::scene_frame(scene);
    const double frame_ns = best_ns(rounds, frames, [&](int) { intro::scene_frame(scene); });
    d::set_render_enabled(true);
    const double rendered_ns = best_ns(rounds, frames / 10, [&](int) { intro::scene_frame(scene); });

    const std::size_t bytes = 640 * 480 * 4;
    std::vector<std::uint8_t> a(bytes, 1), b(bytes, 2);
    const double memcpy_ns = best_ns(rounds, frames, [&](int i) {
        std::memcpy(i & 1 ? a.data() : b.data(), i & 1 ? b.data() : a.data(), bytes);
        asm volatile("" : : "r"(a.data()), "r"(b.data()) : "memory");
    });

    SDL_Surface* indexed = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{static_cast<Uint8>(i), static_cast<Uint8>(255 - i), static_cast<Uint8>(i * 7), 255};
    SDL_SetPaletteColors(indexed->format->palette, colours, 0, 256);
    std::memcpy(indexed->pixels, &d::state().memory[d::page_stride + 50 * 640], 640 * 480);
    const double blit_ns = best_ns(rounds, frames / 3, [&](int) { SDL_BlitSurface(indexed, nullptr, argb, nullptr); });
    SDL_FreeSurface(indexed);
    SDL_FreeSurface(argb);

    std::printf("window: %s\n", intro::presenter::describe().c_str());
    std::printf("scene frame + conversion of changed pixels  %9.1f us   %8.0f frames/s\n", frame_ns / 1000,
                1e9 / frame_ns);
    std::printf("same, with the window drawn too            %9.1f us   %8.0f frames/s\n", rendered_ns / 1000,
                1e9 / rendered_ns);
    std::printf("memcpy of 640 x 480 x 4 bytes               %9.1f us\n", memcpy_ns / 1000);
    std::printf("SDL_BlitSurface INDEX8 -> ARGB8888 640x480  %9.1f us\n", blit_ns / 1000);
    std::printf("frame / memcpy = %.2f (goal: at most 1)\n", frame_ns / memcpy_ns);
    intro::gfx_set_mode(3);
    return 0;
}
