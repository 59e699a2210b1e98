// Where the picture goes in the window, and its colours in the pixel format drawn.
#pragma once

#include <SDL.h>

#include "intro/gfx/display_state.hpp"
#include "intro/gfx/sdl/window_state.hpp"

namespace intro::sdl {

// The largest whole factor of 640 x 480 that fits a window of the given size, centred (at least
// 1: a window smaller than the picture shows its middle).
SDL_Rect target_rect(int width, int height, int& scale);

// The palette of `s` in the pixel format the window is drawn in, into p.lut.
void rebuild_lut(Window& p, const display::State& s);

} // namespace intro::sdl
