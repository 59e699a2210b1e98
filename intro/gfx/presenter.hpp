// The presenter: shows the emulated display in a window. Only its implementation knows SDL.
#pragma once

#include <string>

#include "intro/gfx/display.hpp"

namespace intro::presenter {

// Starts the video subsystem; true only on a display a person can see (or on the offscreen or
// dummy driver when SDL_VIDEODRIVER names it) where a window can be opened.
bool detect();

// Opens the window; false if that fails. Needs a successful detect().
bool open();

// Brings the window's pixels up to date from the visible page (only what changed) and, when
// rendering is on, draws them. Takes the window's events first.
void present(display::State& state, bool render);

// Takes the window's events: keys go into the keyboard buffer, closing counts as ESC.
void pump(display::State& state);

// Draws the last presented picture again and reads it back from the window, one pixel of each
// scaled block, as 0xRRGGBB into 640 x 480 values. False without a window.
bool read_screen(std::uint32_t* pixels);

// Driver, window size and how the picture reaches the window, for benchmarks.
std::string describe();

// Resizes the window (tests: tiny and odd sizes).
void set_window_size(int width, int height);

// Closes the window and stops the video subsystem.
void shutdown();

} // namespace intro::presenter
