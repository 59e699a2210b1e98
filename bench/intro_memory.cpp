// The intro's scene headless for 1,000,000 frames on the offscreen driver and a virtual retrace:
// resident memory sampled every 100,000 frames must stay flat (every 100th frame is also drawn
// into the window, so that the presenter's part is in the figure).
//
//   bench_intro_memory [frames=1000000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/headless_scene.hpp"
#include "bench/resident_memory.hpp"
#include "intro/gfx/display.hpp"
#include "intro/gfx/sdl/sdl_presenter.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/scene.hpp"

namespace {

namespace d = intro::display;

} // namespace

int main(int argc, char** argv)
{
    const long frames = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    d::VirtualFrameClock virtual_clock;
    intro::sdl::SdlPresenter window;
    d::Display disp(&window);
    intro::SceneState scene;
    if (!bench::start_headless_scene("bench_intro_memory", disp, virtual_clock, scene))
        return 1;

    const long sample_every = 100'000;
    std::vector<long> samples;
    long first = -1;
    const auto start = std::chrono::steady_clock::now();
    for (long f = 1; f <= frames; ++f) {
        d::set_render_enabled(disp, f % 100 == 0);
        if (intro::scene_frame(disp, scene)) {
            std::fprintf(stderr, "bench_intro_memory: a key ended the scene at frame %ld\n", f);
            return 1;
        }
        if (f == 1000)
            first = bench::resident_kb();
        if (f % sample_every == 0)
            samples.push_back(bench::resident_kb());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    d::set_render_enabled(disp, true);

    std::printf("%ld frames in %.1f s (%.1f us a frame)\n", frames, seconds, seconds * 1e6 / frames);
    std::printf("resident memory after 1,000 frames: %ld kB\n", first);
    long low = first, high = first;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::printf("  after %8ld frames: %ld kB\n", (static_cast<long>(i) + 1) * sample_every, samples[i]);
        low = std::min(low, samples[i]);
        high = std::max(high, samples[i]);
    }
    // Growth from the first sample on is what would be a leak; the first 100,000 frames may
    // still touch pages of the display memory for the first time.
    const long growth = samples.size() >= 2 ? samples.back() - samples.front() : 0;
    std::printf("growth from 100,000 frames to the end: %ld kB (goal: none beyond 64 kB)\n", growth);
    intro::gfx_set_mode(disp, 3);
    return growth <= 64 ? 0 : 1;
}
