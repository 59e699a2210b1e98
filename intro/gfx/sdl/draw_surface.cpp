// The window surface: the picture drawn by the CPU into SDL's window surface, only in the blocks
// of the screen that changed (window_image.hpp), and only the rows drawn sent to the screen.
#include "intro/gfx/sdl/draw_surface.hpp"

#include <SDL.h>

#include "intro/gfx/sdl/picture.hpp"
#include "intro/gfx/sdl/window_state.hpp"

namespace intro::sdl {

namespace {

// A window smaller than the picture: its middle, pixel by pixel.
void draw_cut(Window& p, const display::State& s, SDL_Surface* surface, const SDL_Rect& target, int scale)
{
    auto* out = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < display::screen_rows; ++y) {
        const std::uint8_t* from = window_image::screen_row(s, y, p.edge_row);
        for (int dy = target.y + y * scale; dy < target.y + (y + 1) * scale; ++dy) {
            if (dy < 0 || dy >= surface->h)
                continue;
            auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(dy) * surface->pitch);
            for (int dx = target.x < 0 ? 0 : target.x; dx < surface->w && dx < target.x + target.w; ++dx)
                row[dx] = p.lut[from[(dx - target.x) / scale]];
        }
    }
    window_image::forget_surface(p.image);
}

} // namespace

bool open_surface(Window& p)
{
    // SDL would route the surface through a GL texture; take the plain one.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(p.window);
    if (!surface || surface->format->BytesPerPixel != 4)
        return false;
    p.surface_format = SDL_AllocFormat(surface->format->format);
    if (!p.surface_format)
        return false;
    window_image::prepare(p.image, true);
    p.palette_seen = ~0u;
    return true;
}

// Brings the window surface up to date and sends what changed to the screen.
void draw_surface(Window& p, display::State& s)
{
    SDL_Surface* surface = SDL_GetWindowSurface(p.window);
    if (!surface || surface->format->BytesPerPixel != 4)
        return;
    if (p.palette_seen != s.palette_generation)
        rebuild_lut(p, s);
    if (surface != p.surface || surface->w != p.surface_w || surface->h != p.surface_h) {
        SDL_FillRect(surface, nullptr, 0);  // new size: the border starts black
        p.surface = surface;
        p.surface_w = surface->w;
        p.surface_h = surface->h;
        window_image::forget_surface(p.image);
        p.full_update = true;
    }
    int scale = 1;
    const SDL_Rect target = target_rect(surface->w, surface->h, scale);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    int first_row = 0, last_row = display::screen_rows - 1;
    if (target.x >= 0 && target.y >= 0) {
        const window_image::Target to{static_cast<std::uint8_t*>(surface->pixels) +
                                          static_cast<std::ptrdiff_t>(target.y) * surface->pitch + target.x * 4,
                                      surface->pitch, scale};
        const window_image::Rows rows = window_image::draw(p.image, s, to, p.lut, p.palette_seen);
        first_row = rows.first;
        last_row = rows.last;
    } else {
        draw_cut(p, s, surface, target, scale);
        p.full_update = true;
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (p.full_update) {
        SDL_UpdateWindowSurface(p.window);
        p.full_update = false;
    } else if (last_row >= first_row) {
        const SDL_Rect band{target.x, target.y + first_row * scale, target.w, (last_row - first_row + 1) * scale};
        SDL_UpdateWindowSurfaceRects(p.window, &band, 1);
    }
}

} // namespace intro::sdl
