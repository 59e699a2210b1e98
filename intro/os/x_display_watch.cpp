// Xlib's handlers for a broken connection, replaced by ones that only note the loss.
#include "intro/os/x_display_watch.hpp"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace intro::os {

namespace {

using IoErrorHandler = int (*)(Display*);
using IoExitHandler = void (*)(Display*, void*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using SetIoExitHandler = void (*)(Display*, IoExitHandler, void*);

// Xlib calls the exit handler after this one returns; that one knows where the flag is.
int on_io_error(Display*) { return 0; }

void on_io_exit(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

// For a connection whose watcher has gone: Xlib must not end the program, and there is no flag.
void on_io_exit_unwatched(Display*, void*) {}

} // namespace

bool watch_x_display(XDisplayWatch& watch, void* x_display, bool* lost)
{
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11)
        return false;
    auto set_handler = reinterpret_cast<SetIoErrorHandler>(::dlsym(x11, "XSetIOErrorHandler"));
    auto set_exit = reinterpret_cast<SetIoExitHandler>(::dlsym(x11, "XSetIOErrorExitHandler"));
    if (!set_handler || !set_exit) {
        ::dlclose(x11);
        return false;
    }
    set_handler(on_io_error);
    set_exit(static_cast<Display*>(x_display), on_io_exit, lost);
    watch.library = x11;
    watch.display = x_display;
    return true;
}

void unwatch_x_display(XDisplayWatch& watch, bool still_open)
{
    if (!watch.library)
        return;
    auto set_handler = reinterpret_cast<SetIoErrorHandler>(::dlsym(watch.library, "XSetIOErrorHandler"));
    if (set_handler)
        set_handler(nullptr);
    auto set_exit = reinterpret_cast<SetIoExitHandler>(::dlsym(watch.library, "XSetIOErrorExitHandler"));
    if (still_open && set_exit && watch.display)
        set_exit(static_cast<Display*>(watch.display), on_io_exit_unwatched, nullptr);
    ::dlclose(watch.library);
    watch = XDisplayWatch{};
}

} // namespace intro::os
