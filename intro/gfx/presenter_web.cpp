// The browser's presenter: the page's 640 x 480 canvas shows the visible page from the window
// origin, the palette applied on the CPU (canvas_image.hpp) and the picture put into the canvas
// whole. The page scales the canvas by whole factors; keys come from the page's own key events
// (web_keys.hpp), so there are no events to take here.
#include "intro/gfx/presenter.hpp"

#include <emscripten.h>

#include <array>
#include <vector>

#include "intro/gfx/canvas_image.hpp"

// The page's canvas: Module.canvas, else the element with the id "screen".
EM_JS(int, web_canvas_usable, (), {
    var canvas = Module['canvas'] || document.getElementById('screen');
    if (!canvas || !canvas.getContext)
        return 0;
    Module['canvas'] = canvas;
    return canvas.getContext('2d') ? 1 : 0;
});

EM_JS(void, web_canvas_clear, (), {
    var context = Module['canvas'].getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, 640, 480);
});

// The pixels go to the canvas straight from the module's memory, without a copy in between.
EM_JS(void, web_canvas_put, (const void* pixels), {
    var data = new Uint8ClampedArray(HEAPU8.buffer, pixels, 640 * 480 * 4);
    Module['canvas'].getContext('2d').putImageData(new ImageData(data, 640, 480), 0, 0);
});

namespace intro::presenter {

namespace {

struct Presenter {
    bool detected = false;
    bool open = false;
    std::array<std::uint32_t, 256> lut{};
    std::vector<std::uint32_t> pixels;  // the last picture put into the canvas
};

Presenter& self()
{
    static Presenter p;
    return p;
}

} // namespace

bool detect(display::PresenterChoice)
{
    Presenter& p = self();
    p.detected = p.detected || web_canvas_usable() != 0;
    return p.detected;
}

bool open(display::PresenterChoice)
{
    Presenter& p = self();
    if (!p.detected)
        return false;
    if (!p.open) {
        p.pixels.assign(display::canvas_pixels, display::canvas_pixel(0, 0, 0));
        web_canvas_clear();
        p.open = true;
    }
    return true;
}

void present(display::State& state, bool render)
{
    Presenter& p = self();
    if (!p.open || !render)
        return;  // frames the page skips are never converted
    display::canvas_palette(state, p.lut);
    display::canvas_image(state, p.lut, p.pixels.data());
    web_canvas_put(p.pixels.data());
}

void pump(display::State&) {}

bool read_screen(std::uint32_t* pixels)
{
    Presenter& p = self();
    if (!p.open)
        return false;
    for (int i = 0; i < display::canvas_pixels; ++i) {
        const std::uint32_t c = p.pixels[static_cast<std::size_t>(i)];
        pixels[i] = (c & 0xff) << 16 | (c & 0xff00) | (c >> 16 & 0xff);
    }
    return true;
}

bool read_window(std::vector<std::uint32_t>& pixels, int& width, int& height)
{
    pixels.resize(display::canvas_pixels);
    width = display::screen_width;
    height = display::screen_rows;
    return read_screen(pixels.data());
}

void wait_for_window() {}

std::string describe() { return "canvas 640x480, palette applied on the CPU, putImageData"; }

void set_window_size(int, int) {}

bool full_screen() { return false; }

bool push_key(std::string_view, std::string_view, unsigned) { return false; }
bool push_text(std::string_view) { return false; }
bool push_window_close() { return false; }
bool push_quit() { return false; }

void shutdown()
{
    Presenter& p = self();
    p.open = false;
    p.detected = false;
}

} // namespace intro::presenter
