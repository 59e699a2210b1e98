// The one wait of the kit: on the caller's line, room on it for pending output, the local
// keyboard and the signal events together, until one is ready or the time is up. The kit's
// clock (clock.hpp) calls it, so that a test clock can move its own time on instead.
#pragma once

#include <cstdint>

namespace kit::platform {

// The sources to wait on; -1 (or false) leaves one out. The caller's line and its room may be
// the same descriptor.
struct WaitSources {
    int caller_in = -1;    // the caller's bytes, or the line hanging up
    int caller_room = -1;  // room for the caller's pending output
    int keyboard = -1;     // the local keyboard
    bool signals = false;  // the signal events (signals.hpp)
};

// What was ready when the wait ended.
struct WaitReady {
    bool caller_in = false;     // something to read, or the line hung up or failed
    bool caller_room = false;   // room to write, or the line hung up or failed
    bool keyboard = false;      // a key, or the terminal went away
    bool keyboard_gone = false; // the local terminal hung up or failed
    bool signals = false;       // a signal event waits
    // The time ran out with every source quiet (not a signal's interruption): nothing needs a
    // look until the next wait.
    bool timed_out = false;
    bool any() const { return caller_in || caller_room || keyboard || signals; }
};

// Waits at most timeout_ms (0: only a look) for any of the sources. A signal that interrupts
// the wait ends it with nothing ready.
WaitReady wait_for_sources(const WaitSources& sources, int timeout_ms);

} // namespace kit::platform
