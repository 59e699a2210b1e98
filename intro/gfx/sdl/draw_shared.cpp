// The image shared with a local X server: the whole page at the window's scale (and a screen's
// worth of spare rows for a window that starts inside a row) in memory the server reads, so that
// a frame draws only the rows written and a slide only changes which rows the server copies.
#include "intro/gfx/sdl/draw_shared.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include "intro/gfx/sdl/draw_surface.hpp"
#include "intro/gfx/sdl/picture.hpp"
#include "intro/gfx/sdl/window_state.hpp"

namespace intro::sdl {

namespace {

// The page and a screen's worth of spare rows at `scale` in memory shared with the X server.
bool make_shared(Window& p, int scale)
{
    forget_shared(p);
    if (!shared_image::create(p.shared, p.x_display, p.x_window, display::page_width * scale,
                              (display::page_rows + display::screen_rows) * scale))
        return false;
    p.shared_scale = scale;
    p.palette_seen = ~0u;  // the pixels' format may be another
    p.full_update = true;
    return true;
}

// The part of a picture at `target` that lies inside a window of w x h: the window's rectangle,
// and where it starts in the picture.
struct Visible {
    shared_image::Rect window;
    int picture_x = 0;
    int picture_y = 0;
};

Visible visible_part(const SDL_Rect& target, int w, int h)
{
    const int x0 = target.x > 0 ? target.x : 0, y0 = target.y > 0 ? target.y : 0;
    const int x1 = target.x + target.w < w ? target.x + target.w : w;
    const int y1 = target.y + target.h < h ? target.y + target.h : h;
    return Visible{shared_image::Rect{x0, y0, x1 - x0, y1 - y0}, x0 - target.x, y0 - target.y};
}

} // namespace

void forget_shared(Window& p)
{
    shared_image::destroy(p.shared, !p.lost);
    p.shared_scale = 0;
    p.shown_top = -1;
    window_image::forget_page(p.page_image);
}

bool open_shared(Window& p, int scale)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(p.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    p.x_display = info.info.x11.display;
    p.x_window = info.info.x11.window;
    p.use_shared = make_shared(p, scale);
    return p.use_shared;
}

bool draw_shared(Window& p, display::State& s, bool render)
{
    int sdl_w = 0, sdl_h = 0;
    SDL_GetWindowSize(p.window, &sdl_w, &sdl_h);
    if (sdl_w != p.sdl_w || sdl_h != p.sdl_h || p.full_update) {
        // The server's size is what shows; SDL's may be one asked for and not granted (full
        // screen without a window manager).
        p.sdl_w = sdl_w;
        p.sdl_h = sdl_h;
        if (!shared_image::window_size(p.shared, p.surface_w, p.surface_h)) {
            p.surface_w = sdl_w;
            p.surface_h = sdl_h;
        }
        p.full_update = true;
    }
    const int w = p.surface_w, h = p.surface_h;
    int scale = 1;
    const SDL_Rect target = target_rect(w, h, scale);
    if (scale != p.shared_scale && !make_shared(p, scale))
        return false;
    if (p.palette_seen != s.palette_generation)
        rebuild_lut(p, s);
    shared_image::settle(p.shared);  // the server has what the last put showed before it changes
    const int pitch = p.shared.pitch;
    const window_image::Rows drawn = window_image::draw_page(
        p.page_image, s, window_image::Target{p.shared.pixels, pitch, scale}, p.lut, p.palette_seen);
    const int origin_row = s.origin / display::page_width;
    const bool aligned = s.origin >= 0 && s.origin % display::page_width == 0 &&
                         origin_row + display::screen_rows <= display::page_rows;
    int top = origin_row * scale;  // the image's row at the top of the picture
    if (!aligned) {
        top = display::page_rows * scale;
        window_image::draw_screen(
            s, window_image::Target{p.shared.pixels + static_cast<std::ptrdiff_t>(top) * pitch, pitch, scale}, p.lut);
    }
    if (!render)
        return true;
    const Visible seen = visible_part(target, w, h);
    shared_image::Rect band = seen.window;
    int from_y = seen.picture_y;
    if (!p.full_update && aligned && top == p.shown_top) {
        // The same rows as the last put: only those written since.
        const int first = (drawn.first > origin_row ? drawn.first - origin_row : 0) * scale;
        const int end = (drawn.last - origin_row + 1 < display::screen_rows ? drawn.last - origin_row + 1
                                                                              : display::screen_rows) * scale;
        const int y0 = first > seen.picture_y ? first : seen.picture_y;
        const int y1 = end < seen.picture_y + seen.window.height ? end : seen.picture_y + seen.window.height;
        if (y1 <= y0)
            return true;
        band.y = seen.window.y + (y0 - seen.picture_y);
        band.height = y1 - y0;
        from_y = y0;
    }
    if (p.full_update) {
        // The letterbox around the picture, black.
        const shared_image::Rect border[] = {
            {0, 0, w, seen.window.y},
            {0, seen.window.y + seen.window.height, w, h - seen.window.y - seen.window.height},
            {0, seen.window.y, seen.window.x, seen.window.height},
            {seen.window.x + seen.window.width, seen.window.y, w - seen.window.x - seen.window.width,
             seen.window.height}};
        shared_image::fill_black(p.shared, border, 4);
    }
    shared_image::put(p.shared, shared_image::Rect{seen.picture_x, top + from_y, band.width, band.height}, band.x,
                      band.y);
    p.full_update = false;
    p.shown_top = top;
    return true;
}

// The window grew past what the system shares.
void leave_shared(Window& p)
{
    forget_shared(p);
    p.use_shared = false;
    if (!open_surface(p))
        p.lost = true;  // nothing left to draw with: end as if the window had gone
}

} // namespace intro::sdl
