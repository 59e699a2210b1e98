// The picture through a streaming texture.
#pragma once

#include "intro/gfx/display_state.hpp"
#include "intro/gfx/sdl/window_state.hpp"

namespace intro::sdl {

// Brings the texture's pixels up to date with what the screen of `s` shows.
void update_texture(Window& p, display::State& s);

// Draws the texture into the window, letterboxed in black.
void draw_texture(Window& p);

} // namespace intro::sdl
