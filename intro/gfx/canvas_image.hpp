// What the screen shows as a canvas's image data holds it: 640 x 480 pixels of four bytes, red,
// green, blue and 255, row after row. The palette is applied on the CPU, as in the window.
#pragma once

#include <array>
#include <cstdint>

#include "intro/gfx/display_state.hpp"

namespace intro::display {

inline constexpr int canvas_pixels = screen_width * screen_rows;

// One pixel's four bytes in memory order (red first), read as a little-endian word.
constexpr std::uint32_t canvas_pixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return 0xff000000u | static_cast<std::uint32_t>(blue) << 16 | static_cast<std::uint32_t>(green) << 8 | red;
}

// The palette registers as canvas pixels.
void canvas_palette(const State& s, std::array<std::uint32_t, 256>& lut);

// The visible page from the window origin through `lut` into `pixels`; black outside the graphics
// mode, and where the screen reaches past display memory.
void canvas_image(const State& s, const std::array<std::uint32_t, 256>& lut, std::uint32_t* pixels);

} // namespace intro::display
