// The SDL window looked at and driven from outside, for the intro's tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "intro/gfx/display_state.hpp"
#include "intro/gfx/sdl/sdl_presenter.hpp"

namespace window_probe {

using intro::sdl::SdlPresenter;

// Draws the last presented picture of `state` again and reads it back from the window, one pixel
// of each scaled block, as 0xRRGGBB into 640 x 480 values. False without a window, or when the
// window is too small to hold the picture.
bool read_screen(SdlPresenter& presenter, intro::display::State& state, std::uint32_t* pixels);

// The whole window as the window system shows it (the image shared with an X server read back
// from the server, else the window surface or the renderer's output), borders included, as
// 0xRRGGBB values. False without a window.
bool read_window(SdlPresenter& presenter, intro::display::State& state, std::vector<std::uint32_t>& pixels,
                 int& width, int& height);

// Returns once the window system has taken the last frame's pixels (benchmarks: the frames that
// follow then cost what they cost at the real pace, without waiting for the last one).
void wait_for_window(SdlPresenter& presenter);

// Driver, window size and how the picture reaches the window.
std::string describe(SdlPresenter& presenter);

// Resizes the window (tiny and odd sizes).
void set_window_size(SdlPresenter& presenter, int width, int height);

// Whether the window covers the screen.
bool full_screen(SdlPresenter& presenter);

// Events put into SDL's queue as the window system delivers them, for the presenter's pump to
// take. Names are SDL's key names ("Keypad *", "F11", "A"; the key name may be a character, "ä");
// an empty key name takes the key code that the current keymap gives the scancode.
enum : unsigned { mod_shift = 1, mod_ctrl = 2, mod_alt = 4, mod_alt_gr = 8 };
bool push_key(SdlPresenter& presenter, std::string_view scancode_name, std::string_view key_name, unsigned modifiers);
bool push_text(SdlPresenter& presenter, std::string_view utf8);
bool push_window_close(SdlPresenter& presenter);
bool push_quit(SdlPresenter& presenter);

} // namespace window_probe
