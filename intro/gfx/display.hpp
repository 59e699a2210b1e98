// The emulated display behind the graphics kit as one value: its memory and registers, the
// presenter that shows them in a window, the clock of its retrace and what the program gave it to
// run with. The program's main owns one and hands it to the graphics kit; a test makes its own.
#pragma once

#include <cstddef>

#include "intro/gfx/display_options.hpp"
#include "intro/gfx/display_state.hpp"
#include "intro/gfx/frame_clock.hpp"

namespace intro::presenter {
class Presenter;
}

namespace intro::display {

// Far too large for a small stack (the browser's): the program keeps it on the heap.
struct Display {
    // `presenter` shows the display in a window; nullptr for none (detection then finds nothing).
    explicit Display(presenter::Presenter* presenter = nullptr);

    State state;
    presenter::Presenter* presenter;  // not owned
    bool presenter_ready = false;     // the presenter's detect() succeeded
    bool window_open = false;         // graphics mode shown in a window
    bool render = true;               // draw the window when presenting
    FrameClock* clock = nullptr;      // nullptr: steady clock
    Retrace retrace;                  // ticks of the virtual retrace
    DisplayOptions options;           // scripted keys in frame order
    std::size_t script_next = 0;      // first scripted key not yet released
};

// Gives the display its options: scripted keys due at the current retrace enter the keyboard
// buffer at once, the later ones as their retraces pass. Items beyond max_scripted_keys are
// dropped.
void configure(Display& display, DisplayOptions options);

// The clock that paces the retrace; nullptr restores the steady clock. Tests and benchmarks
// watch the frames through a clock of their own: it is asked to sleep once at every retrace.
void set_frame_clock(Display& display, FrameClock* clock);

// Whether presenting draws the window (true) or only brings its pixels up to date (benchmarks).
void set_render_enabled(Display& display, bool enabled);

} // namespace intro::display
