// The screen converted for a canvas: one table look-up per pixel.
#include "intro/gfx/canvas_image.hpp"

#include <algorithm>
#include <bit>

namespace intro::display {

static_assert(std::endian::native == std::endian::little, "canvas pixels are stored red first");

void canvas_palette(const State& s, std::array<std::uint32_t, 256>& lut)
{
    for (std::size_t i = 0; i < lut.size(); ++i) {
        const Rgb6 c = s.palette[i];
        lut[i] = canvas_pixel(expand6(c.red), expand6(c.green), expand6(c.blue));
    }
}

void canvas_image(const State& s, const std::array<std::uint32_t, 256>& lut, std::uint32_t* pixels)
{
    if (s.mode != Mode::graphics) {
        std::fill(pixels, pixels + canvas_pixels, canvas_pixel(0, 0, 0));
        return;
    }
    const std::int64_t top = static_cast<std::int64_t>(s.visible_page) * page_stride + s.origin;
    for (int y = 0; y < screen_rows; ++y) {
        std::uint32_t* to = pixels + static_cast<std::size_t>(y) * screen_width;
        const std::int64_t at = top + static_cast<std::int64_t>(y) * page_width;
        if (at >= 0 && at + screen_width <= memory_size) {
            const std::uint8_t* from = &s.memory[static_cast<std::size_t>(at)];
            for (int x = 0; x < screen_width; ++x)
                to[x] = lut[from[x]];
            continue;
        }
        // A row across an end of display memory: what lies outside reads as colour 0.
        for (int x = 0; x < screen_width; ++x) {
            const std::int64_t i = at + x;
            to[x] = lut[i >= 0 && i < memory_size ? s.memory[static_cast<std::size_t>(i)] : 0];
        }
    }
}

} // namespace intro::display
