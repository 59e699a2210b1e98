// Loading the intro's palette into the display's colour registers.
#include "intro/assets/assets.hpp"

#include "intro/gfx/gfx.hpp"

namespace intro {

void load_palette(int first, int last)
{
    for_each_palette_entry(first, last, gfx_set_palette_entry);
}

} // namespace intro
