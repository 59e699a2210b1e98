// Loading the intro's palette into the display's colour registers.
#include "intro/assets/assets.hpp"

#include "intro/gfx/gfx.hpp"

namespace intro {

void load_palette(display::Display& d, int first, int last)
{
    for_each_palette_entry(first, last, [&d](std::int16_t i, std::int16_t red, std::int16_t green, std::int16_t blue) {
        gfx_set_palette_entry(d, i, red, green, blue);
    });
}

} // namespace intro
