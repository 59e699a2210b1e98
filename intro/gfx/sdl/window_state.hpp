// The state of the SDL window behind SdlPresenter, which its files share: the window, the keys
// being typed, and what each way of the picture to the window (a streaming texture, the image
// shared with an X server, the window surface) holds. Only the presenter's files and what looks
// at the window from outside (the intro's tests and benchmarks) include it.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "intro/gfx/display_state.hpp"
#include "intro/gfx/window_image.hpp"
#include "intro/os/shared_image.hpp"
#include "intro/os/x_display_watch.hpp"

namespace intro::sdl {

namespace shared_image = os::shared_image;

// A key that types a character: its key event gives the scan code, the text event that follows
// gives the character in the keyboard's own layout.
struct TypedKey {
    bool waiting = false;        // a key is down whose text has not come yet
    std::uint8_t scan = 0;       // its PC scan code
    std::uint8_t fallback = 0;   // its character if no text comes (0: an extended key then)
    bool text_taken = false;     // the last key went into the buffer already: its text is no key
};

struct Window {
    bool video = false;                  // video subsystem started
    bool gpu = false;                    // an accelerated renderer here draws on a real GPU
    bool lost = false;                   // the display went away
    bool lost_reported = false;          // the ESC for it is in the keyboard buffer
    os::XDisplayWatch x_watch;           // the X connection's loss noted in `lost`
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;      // page_width x page_rows, ARGB8888, streaming
    std::uint32_t lut[256] = {};         // palette in the pixel format drawn
    std::uint32_t palette_seen = ~0u;    // palette generation of lut
    int page_shown = -1;                 // page whose pixels the texture holds
    bool texture_valid = false;          // texture rows match that page
    SDL_Rect source{};                   // page rows of the last frame
    SDL_PixelFormat* surface_format = nullptr;  // format of the window surface; null with a texture
    SDL_Surface* surface = nullptr;      // window surface last drawn into
    int surface_w = 0;                   // its size (the window's, with the shared image), to notice a resize
    int surface_h = 0;
    window_image::Image image;           // what the window surface shows, and the page it is drawn from
    bool use_shared = false;             // the picture goes through the shared image
    void* x_display = nullptr;           // SDL's X connection and window, for the shared image
    unsigned long x_window = 0;
    shared_image::Image shared;          // the page at the window's scale, then a screen's worth of spare rows
    int shared_scale = 0;                // the scale it was made for, 0 for none
    window_image::PageImage page_image;  // what its page rows hold
    int shown_top = -1;                  // its row at the window's top in the last put, -1 for none
    int sdl_w = 0;                       // the window's size as SDL last told it
    int sdl_h = 0;
    bool full_update = true;             // the whole surface must go to the screen
    std::array<std::uint8_t, display::screen_width> edge_row{};  // a row read across memory's ends
    TypedKey typed;
};

} // namespace intro::sdl
