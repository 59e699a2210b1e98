// The SDL window: started, opened the way the picture reaches it, each frame handed to that way,
// and closed. On a GPU the 32-bit pixels of the whole page live in a streaming texture, so a frame
// converts only the pixels written since the last one and moving the window only changes the
// source rows. Without one, on a local X server, the whole page at the window's scale lives in
// memory shared with the server the same way: a frame draws what was written, a slide draws
// nothing. Elsewhere the picture goes straight into the window surface, drawn only where the
// screen changed (window_image.hpp), so a slide costs what it changes, not the whole scaled window.
#include "intro/gfx/sdl/sdl_presenter.hpp"

#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>

#include "intro/gfx/sdl/draw_shared.hpp"
#include "intro/gfx/sdl/draw_surface.hpp"
#include "intro/gfx/sdl/draw_texture.hpp"
#include "intro/gfx/sdl/drivers.hpp"
#include "intro/gfx/sdl/events.hpp"
#include "intro/gfx/sdl/gpu_probe.hpp"
#include "intro/gfx/sdl/window_state.hpp"
#include "intro/os/quiet_stderr.hpp"

// For builds with the leak checker: libdbus, which SDL's video start-up may open, keeps its
// allocations until a shutdown that SDL never calls.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace intro::sdl {

namespace {

void destroy_window(Window& p)
{
    forget_shared(p);
    p.use_shared = false;
    p.x_display = nullptr;
    p.x_window = 0;
    if (p.texture)
        SDL_DestroyTexture(p.texture);
    if (p.renderer)
        SDL_DestroyRenderer(p.renderer);
    if (p.window)
        SDL_DestroyWindow(p.window);
    if (p.surface_format)
        SDL_FreeFormat(p.surface_format);
    p.texture = nullptr;
    p.renderer = nullptr;
    p.window = nullptr;
    window_image::prepare(p.image, false);
    p.full_update = true;
    p.surface_format = nullptr;
    p.surface = nullptr;
    p.texture_valid = false;
    p.page_shown = -1;
    p.palette_seen = ~0u;
    p.typed = TypedKey{};
}

void watch_display(Window& p, SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;  // other drivers report a lost display as a quit event
    // A display that goes away is noted instead of ending the program as Xlib would: the scene
    // then ends as if the window had been closed.
    os::watch_x_display(p.x_watch, info.info.x11.display, &p.lost);
}

// A lost display is left open with the program; a closed one is not touched again.
void unwatch_display(Window& p) { os::unwatch_x_display(p.x_watch, p.lost); }

} // namespace

SdlPresenter::SdlPresenter() : window_(std::make_unique<Window>()) {}

SdlPresenter::~SdlPresenter() { shutdown(); }

bool SdlPresenter::detect(display::PresenterChoice choice)
{
    Window& p = *window_;
    if (p.video)
        return true;
    // From here on the display libraries speak; nothing of theirs reaches standard error.
    os::silence_stderr();
    p.gpu = choice == display::PresenterChoice::automatic && may_show_window() && gpu_renderer_available();
    auto fail = [] {
        os::restore_stderr();
        return false;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail();  // no driver could start
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    // SDL falls back to its offscreen driver by itself when there is no display: nobody would
    // see the picture or be able to press a key. Only asked for by name does it count.
    if (!driver || (names_invisible_driver(driver) && !(wanted && names_driver(wanted, driver)))) {
        SDL_Quit();  // everything SDL started, its D-Bus connection too
        return fail();
    }
    SDL_Window* probe = SDL_CreateWindow("preludix", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                         display::screen_width, display::screen_rows, SDL_WINDOW_HIDDEN);
    if (!probe) {
        SDL_Quit();
        return fail();
    }
    watch_display(p, probe);
    SDL_DestroyWindow(probe);
    p.video = true;
    return true;
}

bool SdlPresenter::open(display::PresenterChoice choice)
{
    Window& p = *window_;
    if (!p.video)
        return false;
    if (p.window)
        return true;
    // The largest whole factor that fits the desktop.
    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const int sx = usable.w / display::screen_width;
        const int sy = usable.h / display::screen_rows;
        scale = sx < sy ? sx : sy;
        if (scale < 1)
            scale = 1;
    }
    // Nobody looks at an offscreen or dummy window: the plain surface is cheapest there. A GL
    // emulated on the CPU scales and uploads slower than drawing the window surface directly.
    const bool use_renderer = choice == display::PresenterChoice::texture ||
                              (choice == display::PresenterChoice::automatic && p.gpu &&
                               !names_invisible_driver(SDL_GetCurrentVideoDriver()));
    p.window = SDL_CreateWindow("preludix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                display::screen_width * scale, display::screen_rows * scale, SDL_WINDOW_RESIZABLE);
    if (!p.window)
        return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // No vsync: the virtual retrace paces, and waiting twice would halve the rate.
    if (use_renderer)
        p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED);
    if (!p.renderer) {
        if ((choice == display::PresenterChoice::automatic && open_shared(p, scale)) || open_surface(p)) {
            SDL_ShowCursor(SDL_DISABLE);
            SDL_StartTextInput();
            return true;
        }
        p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (p.renderer)
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      display::page_width, display::page_rows);
    if (!p.texture) {
        destroy_window(p);
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    return true;
}

void SdlPresenter::present(display::State& s, bool render)
{
    Window& p = *window_;
    if (!p.video)
        return;
    take_events(p, s);
    if (!p.window || p.lost)
        return;
    if (p.texture) {
        update_texture(p, s);
        if (!render)
            return;
        draw_texture(p);
        SDL_RenderPresent(p.renderer);
    } else if (p.use_shared) {
        if (!draw_shared(p, s, render))
            leave_shared(p);
    } else if (p.surface_format && render) {
        draw_surface(p, s);
    }
}

void SdlPresenter::pump(display::State& s)
{
    Window& p = *window_;
    if (!p.video)
        return;
    if (!p.lost) {
        if (p.use_shared)
            shared_image::take_completion(p.shared);  // SDL's event loop would drop it
        SDL_PumpEvents();
    }
    take_events(p, s);
}

void SdlPresenter::shutdown()
{
    Window& p = *window_;
    if (p.lost) {
        // Closing a window waits for the server's answer, which never comes: leave SDL as it
        // is, the program ends.
        p.texture = nullptr;
        p.renderer = nullptr;
        p.window = nullptr;
        p.surface_format = nullptr;
    }
    destroy_window(p);
    if (p.video) {
        if (!p.lost)
            SDL_Quit();  // everything SDL started, its D-Bus connection too
        unwatch_display(p);
        os::restore_stderr();
    }
    p.video = false;
    p.gpu = false;
    p.lost = false;
    p.lost_reported = false;
}

} // namespace intro::sdl
