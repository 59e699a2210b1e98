// Saves what the screen shows as a PNG picture (libpng), written to a temporary name first so
// that a picture is never left half written.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "intro/gfx/display_state.hpp"

namespace intro::display {

namespace {

struct File {
    std::FILE* f = nullptr;
    ~File()
    {
        if (f)
            std::fclose(f);
    }
};

// libpng reports errors by longjmp; nothing with a destructor lives inside write_png.
bool write_png(std::FILE* f, const std::uint8_t* rgb)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, screen_width, screen_rows, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < screen_rows; ++y)
        png_write_row(png, rgb + static_cast<std::size_t>(y) * screen_width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::string save_screen_png(const State& s, const std::string& path)
{
    if (s.mode != Mode::graphics)
        return path + ": the display is not in the graphics mode";
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(screen_width) * screen_rows * 3);
    for (int y = 0; y < screen_rows; ++y)
        for (int x = 0; x < screen_width; ++x) {
            const std::uint32_t c = screen_rgb(s, x, y);
            std::uint8_t* to = &rgb[(static_cast<std::size_t>(y) * screen_width + x) * 3];
            to[0] = static_cast<std::uint8_t>(c >> 16);
            to[1] = static_cast<std::uint8_t>(c >> 8);
            to[2] = static_cast<std::uint8_t>(c);
        }
    const std::string temporary = path + ".part";
    {
        File file;
        file.f = std::fopen(temporary.c_str(), "wb");
        if (!file.f)
            return temporary + ": " + std::strerror(errno);
        const bool written = write_png(file.f, rgb.data());
        const bool flushed = std::fflush(file.f) == 0;
        if (!written || !flushed) {
            std::remove(temporary.c_str());
            return temporary + ": could not write the picture";
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string error = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return error;
    }
    return "";
}

} // namespace intro::display
