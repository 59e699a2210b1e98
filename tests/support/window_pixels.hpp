// The intro's window against the display's screen, for the presenter's tests (header only: only
// the intro's tests link the intro).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <vector>

#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "tests/intro/support/window_probe.hpp"

namespace testing_intro {

// The display opened as the intro opens it, on the driver that starts, paced by `clock`: graphics
// mode, drawing page 1 of 640 x 540 rows, cleared. False when no display starts.
inline bool open_intro_display(intro::display::Display& disp, intro::display::FrameClock& clock)
{
    if (intro::gfx_detect_svga(disp, 0) == 0)
        return false;
    intro::display::set_frame_clock(disp, &clock);
    intro::gfx_set_mode(disp, 25);
    intro::gfx_select_drawing_page(disp, 1);
    intro::gfx_set_page_size(disp, 640, 540);
    intro::gfx_clear_page(disp);
    return true;
}

// Every pixel of the window equals what the display says the screen shows; the first five that
// differ are reported.
inline void expect_window_matches(window_probe::SdlPresenter& window, intro::display::Display& disp,
                                  const char* when)
{
    namespace d = intro::display;
    std::vector<std::uint32_t> shown(640 * 480);
    ASSERT_TRUE(window_probe::read_screen(window, disp.state, shown.data())) << when;
    int wrong = 0;
    for (int y = 0; y < 480 && wrong < 5; ++y)
        for (int x = 0; x < 640 && wrong < 5; ++x)
            if (shown[static_cast<std::size_t>(y * 640 + x)] != d::screen_rgb(disp.state, x, y)) {
                ADD_FAILURE() << when << ": pixel " << x << "," << y << " shows " << std::hex
                              << shown[static_cast<std::size_t>(y * 640 + x)] << " not "
                              << d::screen_rgb(disp.state, x, y) << std::dec;
                ++wrong;
            }
}

} // namespace testing_intro
