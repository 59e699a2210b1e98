// Where the picture goes in the window, and its colours as the window's pixels hold them.
#include "intro/gfx/sdl/picture.hpp"

namespace intro::sdl {

SDL_Rect target_rect(int width, int height, int& scale)
{
    scale = width / display::screen_width < height / display::screen_rows ? width / display::screen_width
                                                                          : height / display::screen_rows;
    if (scale < 1)
        scale = 1;  // a window smaller than the picture shows its middle
    return SDL_Rect{(width - display::screen_width * scale) / 2, (height - display::screen_rows * scale) / 2,
                    display::screen_width * scale, display::screen_rows * scale};
}

void rebuild_lut(Window& p, const display::State& s)
{
    for (int i = 0; i < 256; ++i) {
        const display::Rgb6 c = s.palette[static_cast<std::size_t>(i)];
        const Uint8 r = display::expand6(c.red), g = display::expand6(c.green), b = display::expand6(c.blue);
        p.lut[i] = p.use_shared       ? shared_image::pixel(p.shared.format, r, g, b)
                   : p.surface_format ? SDL_MapRGB(p.surface_format, r, g, b)
                                      : 0xff000000u | static_cast<std::uint32_t>(r) << 16 | g << 8 | b;
    }
    p.palette_seen = s.palette_generation;
}

} // namespace intro::sdl
