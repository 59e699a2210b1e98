// A picture that a local X server reads straight from memory it shares with the program
// (MIT-SHM). The presenter keeps the whole page in it at the window's scale, so that a slide only
// changes which of its rows go into the window: the program draws what was written, the server
// copies the rows shown, as it copies a window surface. Only this file knows Xlib; it uses the
// libraries SDL's X11 driver has already loaded.
#pragma once

#include <cstdint>

namespace intro::os::shared_image {

// Where a pixel's colours sit in its 32 bits.
struct PixelFormat {
    std::uint32_t red_mask = 0;
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;
};

struct Image {
    void* display = nullptr;      // the X connection (SDL's)
    unsigned long window = 0;     // the window the picture goes to
    void* image = nullptr;        // the XImage over the shared segment
    void* gc = nullptr;           // graphics context for puts and fills
    void* segment = nullptr;      // the segment's description, shared with the XImage
    bool attached = false;        // the server has attached the segment
    std::uint8_t* pixels = nullptr;  // top-left pixel, 32 bits each
    int pitch = 0;                // bytes from one row to the next
    int width = 0;
    int height = 0;
    PixelFormat format;
    int completion_type = -1;     // the event the server sends when it has taken a put's pixels
    unsigned long put_serial = 0; // the last put's request number
    bool pending = false;         // the last put's pixels may not be taken yet
};

// Makes a width x height image shared with the server of `display` for `window`. False, with
// nothing left behind, when the display is not local, the server lacks the extension or refuses
// the segment, or the window's pixels are not 32 bits of red, green and blue (true or direct
// colour, as SDL set the window up).
bool create(Image& image, void* display, unsigned long window, int width, int height);

// Gives the image and the segment back; `server_alive` false when the display went away (then
// nothing is asked of the server).
void destroy(Image& image, bool server_alive);

// A pixel of the image in its format from 8-bit colours.
std::uint32_t pixel(const PixelFormat& format, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Puts `from` of the image into the window at (x, y). The server takes the pixels a little later:
// settle() before drawing into the image again.
void put(Image& image, const Rect& from, int x, int y);

// Takes the server's word that it has taken the last put's pixels if it has come, reading only
// what is there: called before the event loop, which would drop it.
void take_completion(Image& image);

// Returns once the server has taken the last put's pixels: at once when its word came, else
// after a round trip.
void settle(Image& image);

// The window's size as the server has it (a round trip: for when it may have changed).
bool window_size(Image& image, int& width, int& height);

// Fills rectangles of the window black.
void fill_black(Image& image, const Rect* rects, int count);

// Reads a rectangle of the window back as 0xRRGGBB values, `width` to a row. False when the server
// does not give it (a rectangle outside the window, say).
bool read_window(Image& image, const Rect& area, std::uint32_t* rgb);

} // namespace intro::os::shared_image
