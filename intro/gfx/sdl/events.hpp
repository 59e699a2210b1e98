// The window's events.
#pragma once

#include "intro/gfx/display_state.hpp"
#include "intro/gfx/sdl/window_state.hpp"

namespace intro::sdl {

// Takes the events already in SDL's queue, without asking the window system for more: keys into
// the keyboard buffer of `s`, closing, quitting and a lost display as ESC, F11 for full screen.
void take_events(Window& p, display::State& s);

} // namespace intro::sdl
