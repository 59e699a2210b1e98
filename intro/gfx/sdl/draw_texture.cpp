// The streaming texture: the 32-bit pixels of the whole page, of which a frame converts only what
// was written since the last one; moving the window changes only the source rows drawn.
#include "intro/gfx/sdl/draw_texture.hpp"

#include <SDL.h>

#include "intro/gfx/sdl/picture.hpp"
#include "intro/gfx/sdl/window_state.hpp"

namespace intro::sdl {

namespace {

void convert(const std::uint8_t* from, std::uint32_t* to, int n, const std::uint32_t* lut)
{
    for (int i = 0; i < n; ++i)
        to[i] = lut[from[i]];
}

} // namespace

// Brings the texture's 32-bit pixels up to date: only the spans written since the last frame,
// everything after a palette change or a change of page.
void update_texture(Window& p, display::State& s)
{
    if (p.palette_seen != s.palette_generation) {
        rebuild_lut(p, s);
        p.texture_valid = false;
    }
    const int page = s.visible_page;
    display::DirtyRows& dirty = s.dirty[static_cast<std::size_t>(page)];
    const std::uint8_t* base = s.memory.data() + static_cast<std::size_t>(page) * display::page_stride;
    p.source = SDL_Rect{0, 0, display::screen_width, display::screen_rows};
    const bool aligned = s.origin >= 0 && s.origin % display::page_width == 0 &&
                         s.origin / display::page_width + display::screen_rows <= display::page_rows;
    void* pixels = nullptr;
    int pitch = 0;
    if (!aligned) {
        // A window that starts inside a row or runs past the page: convert the screen's worth
        // from the origin into the first rows, reading nothing beyond display memory.
        SDL_Rect band{0, 0, display::page_width, display::screen_rows};
        if (SDL_LockTexture(p.texture, &band, &pixels, &pitch) == 0) {
            const std::int64_t start = static_cast<std::int64_t>(page) * display::page_stride + s.origin;
            for (int y = 0; y < display::screen_rows; ++y) {
                auto* to = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
                for (int x = 0; x < display::screen_width; ++x) {
                    const std::int64_t at = start + static_cast<std::int64_t>(y) * display::page_width + x;
                    to[x] = p.lut[at >= 0 && at < display::memory_size ? s.memory[static_cast<std::size_t>(at)] : 0];
                }
            }
            SDL_UnlockTexture(p.texture);
        }
        p.texture_valid = false;
        display::clean_dirty(dirty, true);
        return;
    }
    p.source.y = s.origin / display::page_width;
    if (!p.texture_valid || p.page_shown != page || dirty.all) {
        SDL_Rect band{0, 0, display::page_width, display::page_rows};
        if (SDL_LockTexture(p.texture, &band, &pixels, &pitch) == 0) {
            for (int y = 0; y < display::page_rows; ++y)
                convert(base + y * display::page_width,
                        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch),
                        display::page_width, p.lut);
            SDL_UnlockTexture(p.texture);
            p.texture_valid = true;
            p.page_shown = page;
        }
        display::clean_dirty(dirty, false);
        return;
    }
    if (dirty.count == 0)
        return;
    int top = display::page_rows, bottom = -1;
    for (int i = 0; i < dirty.count; ++i) {
        const int row = dirty.list[static_cast<std::size_t>(i)];
        top = row < top ? row : top;
        bottom = row > bottom ? row : bottom;
    }
    // Lock only the band of rows touched; the rest keeps its pixels.
    SDL_Rect band{0, top, display::page_width, bottom - top + 1};
    if (SDL_LockTexture(p.texture, &band, &pixels, &pitch) != 0) {
        p.texture_valid = false;
        return;
    }
    for (int i = 0; i < dirty.count; ++i) {
        const int row = dirty.list[static_cast<std::size_t>(i)];
        const int x0 = dirty.first[static_cast<std::size_t>(row)];
        const int x1 = dirty.last[static_cast<std::size_t>(row)];
        convert(base + row * display::page_width + x0,
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + (row - top) * pitch) + x0,
                x1 - x0 + 1, p.lut);
        dirty.first[static_cast<std::size_t>(row)] = display::page_width;
        dirty.last[static_cast<std::size_t>(row)] = -1;
    }
    dirty.count = 0;
    SDL_UnlockTexture(p.texture);
}

void draw_texture(Window& p)
{
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(p.renderer, &width, &height) != 0)
        width = height = 0;
    int scale = 1;
    const SDL_Rect target = target_rect(width, height, scale);
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, &p.source, &target);
}

} // namespace intro::sdl
