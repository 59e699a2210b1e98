// The intro's built-in pictures (pixel-run images) and its palette.
#pragma once

#include <array>
#include <cstdint>

namespace intro::display {
struct Display;
}

namespace intro {

// A pixel-run image: two-byte runs (colour, count), first pixel at the bottom-left corner, rows
// from the bottom up, runs continuing across row ends. Nothing is transparent.
struct RunImage {
    const std::uint8_t* runs;  // run_count * 2 bytes
    std::int16_t run_count;
    std::int16_t width;
    std::int16_t height;
};

extern const RunImage strip_light_top;    // 640 x 46
extern const RunImage strip_light_bottom; // 640 x 46
extern const RunImage board_logo;         // 325 x 79
extern const RunImage lines_panel;        // 280 x 44
extern const RunImage credit_banner;      // 150 x 37

struct PaletteEntry {
    std::int16_t red, green, blue; // 0..63
};
extern const std::array<PaletteEntry, 256> intro_palette;

// Calls set(i, red, green, blue) with entry i of intro_palette for i = first..last, ascending.
// Indices outside 0..255 are left out, so a wrong range cannot read past the table.
template <class SetEntry>
void for_each_palette_entry(int first, int last, SetEntry&& set)
{
    if (first < 0)
        first = 0;
    if (last > 255)
        last = 255;
    for (int i = first; i <= last; ++i)
        set(static_cast<std::int16_t>(i), intro_palette[i].red, intro_palette[i].green,
            intro_palette[i].blue);
}

// gfx_set_palette_entry(d, i, ...) with entry i of intro_palette for first..last, ascending.
void load_palette(display::Display& d, int first, int last);

} // namespace intro
