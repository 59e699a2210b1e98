// The native intro's pictures of chosen frames with a fixed seed, for the page's test to compare
// its canvas with: the intro's own flow on SDL's offscreen driver, saved by its PNG capture.
//   web_native_frames DIR SEED FRAMES   (FRAMES: "0,24,100"; frame 0 is the screen before the
//                                        first retrace)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/gfx/sdl/sdl_presenter.hpp"
#include "intro/scene.hpp"

int main(int argc, char** argv)
{
    using namespace intro;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DIR SEED FRAMES\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    display::DisplayOptions options;
    options.png_dir = dir;
    if (const std::string error = display::parse_frame_list(argv[3], options.png_frames); !error.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 2;
    }
    std::uint64_t last = 0;
    bool zero = false;
    for (const std::uint64_t f : options.png_frames) {
        last = f > last ? f : last;
        zero = zero || f == 0;
    }
    options.keys.push_back({last, 13, 28});  // Enter once the last picture is saved
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    sdl::SdlPresenter window;
    display::Display disp(&window);
    display::VirtualFrameClock clock;
    display::set_frame_clock(disp, &clock);
    display::configure(disp, options);
    if (gfx_detect_svga(disp, 0) == 0) {
        std::fprintf(stderr, "%s: the offscreen driver does not start\n", argv[0]);
        return 1;
    }
    // The intro's flow, as its main() runs it.
    gfx_set_mode(disp, 25);
    for (int i = 0; i <= 255; ++i)
        gfx_set_palette_entry(disp, static_cast<std::int16_t>(i), 0, 0, 0);
    if (zero)
        if (const std::string error = display::save_screen_png(disp.state, dir + "/frame-0.png"); !error.empty()) {
            std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 1;
        }
    gfx_select_drawing_page(disp, 1);
    gfx_set_page_size(disp, 640, 540);
    gfx_clear_page(disp);
    gfx_set_window_origin(disp, 0, 50);
    run_scene(disp, static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 10)));
    gfx_set_mode(disp, 3);
    return 0;
}
