// The picture through the image shared with a local X server.
#pragma once

#include "intro/gfx/display_state.hpp"
#include "intro/gfx/sdl/window_state.hpp"

namespace intro::sdl {

// The shared image for the picture at `scale`, on a local X server that can share memory.
bool open_shared(Window& p, int scale);

// Brings the shared page up to date and, when `render`, puts the rows that changed on the screen
// into the window. False when no shared image can be had at the window's scale.
bool draw_shared(Window& p, display::State& s, bool render);

// The shared image cannot be had any more (the window grew past what the system shares): the
// window surface from now on, or a lost display when there is none.
void leave_shared(Window& p);

// Gives the shared image back.
void forget_shared(Window& p);

} // namespace intro::sdl
