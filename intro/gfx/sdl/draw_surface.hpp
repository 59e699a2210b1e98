// The picture drawn into the window surface.
#pragma once

#include "intro/gfx/display_state.hpp"
#include "intro/gfx/sdl/window_state.hpp"

namespace intro::sdl {

// Takes the window surface for the picture; false if SDL has none of 32-bit pixels.
bool open_surface(Window& p);

// Brings the window surface up to date and sends what changed to the screen.
void draw_surface(Window& p, display::State& s);

} // namespace intro::sdl
