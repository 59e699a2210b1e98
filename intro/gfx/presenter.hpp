// The presenter: what shows the emulated display in a window, as the display asks it to. The
// program gives its display one (SDL's window natively, the page's canvas in the browser).
#pragma once

#include "intro/gfx/display_options.hpp"

namespace intro::display {
struct State;
}

namespace intro::presenter {

class Presenter {
public:
    virtual ~Presenter() = default;

    // Starts the window system; true only where a window can be shown, as `choice` asks.
    virtual bool detect(display::PresenterChoice choice) = 0;

    // Opens the window, drawn the way `choice` says; false if that fails. Needs a successful
    // detect().
    virtual bool open(display::PresenterChoice choice) = 0;

    // Brings the window's pixels up to date from the visible page (only what changed) and, when
    // `render`, draws them. Takes the window's events first.
    virtual void present(display::State& state, bool render) = 0;

    // Takes the window's events: keys into the keyboard buffer of `state` (a character as the
    // keyboard's layout types it, in CP437); closing the window, a quit and a display that went
    // away count as ESC.
    virtual void pump(display::State& state) = 0;

    // Closes the window and stops the window system.
    virtual void shutdown() = 0;
};

} // namespace intro::presenter
