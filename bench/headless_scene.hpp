// The intro's display set up (headless on the offscreen driver, or on the display there is) with a
// virtual retrace, and the scene's set-up drawn, for the benchmarks that run frames unpaced.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/scene.hpp"

namespace bench {

// The scene set up on the display that starts, as the intro sets it up, with a virtual retrace.
// False when no display starts.
inline bool start_scene(intro::display::Display& disp, intro::display::VirtualFrameClock& clock,
                        intro::SceneState& scene)
{
    if (intro::gfx_detect_svga(disp, 0) == 0)
        return false;
    intro::display::set_frame_clock(disp, &clock);
    intro::gfx_set_mode(disp, 25);
    intro::gfx_select_drawing_page(disp, 1);
    intro::gfx_set_page_size(disp, 640, 540);
    intro::gfx_clear_page(disp);
    intro::gfx_set_window_origin(disp, 0, 50);
    intro::scene_setup(disp, scene, 4711);
    return true;
}

// The same on the offscreen driver; false (with a message naming `program`) when it does not start.
inline bool start_headless_scene(const char* program, intro::display::Display& disp,
                                 intro::display::VirtualFrameClock& clock, intro::SceneState& scene)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (start_scene(disp, clock, scene))
        return true;
    std::fprintf(stderr, "%s: the offscreen driver does not start\n", program);
    return false;
}

} // namespace bench
