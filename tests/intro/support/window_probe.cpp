// What the intro's tests and benchmarks ask of the SDL window from outside: the picture read back
// as the window system shows it, the window resized, described and waited for, and events put into
// SDL's queue as the window system delivers them.
#include "tests/intro/support/window_probe.hpp"

#include <SDL.h>

#include <cstring>

#include "intro/gfx/sdl/draw_shared.hpp"
#include "intro/gfx/sdl/draw_surface.hpp"
#include "intro/gfx/sdl/draw_texture.hpp"
#include "intro/gfx/sdl/picture.hpp"
#include "intro/gfx/sdl/window_state.hpp"

namespace window_probe {

using namespace intro;
using namespace intro::sdl;

std::string describe(SdlPresenter& presenter)
{
    Window& p = presenter.window();
    if (!p.window)
        return "no window";
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    std::string what = std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?") + ", " +
                       std::to_string(w) + " x " + std::to_string(h) + ", ";
    if (SDL_GetWindowFlags(p.window) & SDL_WINDOW_FULLSCREEN)
        what += "full screen, ";
    SDL_RendererInfo info{};
    if (p.renderer && SDL_GetRendererInfo(p.renderer, &info) == 0)
        return what + "texture on the " + info.name + " renderer";
    return what + (p.use_shared ? "image shared with the X server" : "window surface");
}

bool read_window(SdlPresenter& presenter, display::State& s, std::vector<std::uint32_t>& pixels, int& width,
                 int& height)
{
    Window& p = presenter.window();
    if (!p.window)
        return false;
    if (p.use_shared) {
        if (!draw_shared(p, s, true) || !shared_image::window_size(p.shared, width, height))
            return false;
        pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        return shared_image::read_window(p.shared, shared_image::Rect{0, 0, width, height}, pixels.data());
    }
    if (p.surface_format) {
        draw_surface(p, s);
        SDL_Surface* surface = SDL_GetWindowSurface(p.window);
        if (!surface || surface->format->BytesPerPixel != 4)
            return false;
        width = surface->w;
        height = surface->h;
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                                     static_cast<std::size_t>(y) * surface->pitch);
            for (int x = 0; x < width; ++x) {
                Uint8 r = 0, g = 0, b = 0;
                SDL_GetRGB(row[x], surface->format, &r, &g, &b);
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                    static_cast<std::uint32_t>(r) << 16 | g << 8 | b;
            }
        }
        return true;
    }
    if (!p.renderer || SDL_GetRendererOutputSize(p.renderer, &width, &height) != 0)
        return false;
    draw_texture(p);
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (SDL_RenderReadPixels(p.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) != 0)
        return false;
    for (std::uint32_t& v : pixels)
        v &= 0xffffffu;
    return true;
}

bool read_screen(SdlPresenter& presenter, display::State& s, std::uint32_t* pixels)
{
    std::vector<std::uint32_t> shown;
    int w = 0, h = 0;
    if (!read_window(presenter, s, shown, w, h))
        return false;
    int scale = 1;
    const SDL_Rect target = target_rect(w, h, scale);
    if (target.x < 0 || target.y < 0 || target.x + target.w > w || target.y + target.h > h)
        return false;  // the window is too small to hold the picture
    for (int y = 0; y < display::screen_rows; ++y)
        for (int x = 0; x < display::screen_width; ++x)
            pixels[y * display::screen_width + x] =
                shown[static_cast<std::size_t>(target.y + y * scale) * static_cast<std::size_t>(w) +
                      static_cast<std::size_t>(target.x + x * scale)];
    return true;
}

void wait_for_window(SdlPresenter& presenter)
{
    Window& p = presenter.window();
    if (p.use_shared && !p.lost)
        shared_image::settle(p.shared);
}

void set_window_size(SdlPresenter& presenter, int width, int height)
{
    Window& p = presenter.window();
    if (p.window)
        SDL_SetWindowSize(p.window, width, height);
}

namespace {

bool push(SdlPresenter& presenter, SDL_Event& e)
{
    return presenter.window().video && SDL_PushEvent(&e) == 1;
}

Uint32 window_id(SdlPresenter& presenter)
{
    SDL_Window* window = presenter.window().window;
    return window ? SDL_GetWindowID(window) : 0;
}

} // namespace

bool push_key(SdlPresenter& presenter, std::string_view scancode_name, std::string_view key_name, unsigned modifiers)
{
    const SDL_Scancode code = SDL_GetScancodeFromName(std::string(scancode_name).c_str());
    if (code == SDL_SCANCODE_UNKNOWN)
        return false;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window_id(presenter);
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = key_name.empty() ? SDL_GetKeyFromScancode(code) : SDL_GetKeyFromName(std::string(key_name).c_str());
    Uint16 mods = 0;
    if (modifiers & mod_shift)
        mods |= KMOD_LSHIFT;
    if (modifiers & mod_ctrl)
        mods |= KMOD_LCTRL;
    if (modifiers & mod_alt)
        mods |= KMOD_LALT;
    if (modifiers & mod_alt_gr)
        mods |= KMOD_RALT;
    e.key.keysym.mod = mods;
    return push(presenter, e);
}

bool push_text(SdlPresenter& presenter, std::string_view utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window_id(presenter);
    if (utf8.size() >= sizeof e.text.text)
        return false;
    std::memcpy(e.text.text, utf8.data(), utf8.size());
    return push(presenter, e);
}

bool push_window_close(SdlPresenter& presenter)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id(presenter);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    return push(presenter, e);
}

bool push_quit(SdlPresenter& presenter)
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    return push(presenter, e);
}

bool full_screen(SdlPresenter& presenter)
{
    Window& p = presenter.window();
    return p.window && (SDL_GetWindowFlags(p.window) & SDL_WINDOW_FULLSCREEN) != 0;
}

} // namespace window_probe
