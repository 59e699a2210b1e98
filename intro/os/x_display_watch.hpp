// A local X display that goes away (the server ends) noted in a flag instead of ending the
// program, as Xlib would. Uses the Xlib that SDL's X11 driver has already loaded.
#pragma once

namespace intro::os {

struct XDisplayWatch {
    void* library = nullptr;  // libX11 while its handlers are ours
    void* display = nullptr;  // the connection watched
};

// Sets `*lost` once the connection `x_display` breaks; `lost` must outlive the watch. False, with
// nothing changed, where Xlib is not loaded or too old (before 1.7) to go on after the loss.
bool watch_x_display(XDisplayWatch& watch, void* x_display, bool* lost);

// Gives Xlib its own handling back. `still_open`: the connection has not been closed (a lost one
// is left open to the end of the program); its loss is then no longer noted anywhere.
void unwatch_x_display(XDisplayWatch& watch, bool still_open);

} // namespace intro::os
