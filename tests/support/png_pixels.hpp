// A PNG file's pixels for the intro's tests (header only: the intro's tests link libpng).
#pragma once

#include <cstdint>
#include <png.h>
#include <string>
#include <vector>

namespace testing_intro {

// The pixels as 0xRRGGBB, row after row, and the picture's size; no pixels when the file
// cannot be read as a PNG.
inline std::vector<std::uint32_t> read_png(const std::string& path, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint32_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return pixels;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return pixels;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        pixels.push_back(static_cast<std::uint32_t>(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return pixels;
}

} // namespace testing_intro
