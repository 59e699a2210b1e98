// The browser's presenter: the page's 640 x 480 canvas shows the visible page from the window
// origin, the palette applied on the CPU (canvas_image.hpp) and the picture put into the canvas
// whole. The page scales the canvas by whole factors; keys come from the page's own key events
// (web_keys.hpp), so there are no events to take here.
#include "intro/gfx/presenter_web.hpp"

#include <emscripten.h>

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

namespace intro::web {

bool CanvasPresenter::detect(display::PresenterChoice)
{
    detected_ = detected_ || web_canvas_usable() != 0;
    return detected_;
}

bool CanvasPresenter::open(display::PresenterChoice)
{
    if (!detected_)
        return false;
    if (!open_) {
        pixels_.assign(display::canvas_pixels, display::canvas_pixel(0, 0, 0));
        web_canvas_clear();
        open_ = true;
    }
    return true;
}

void CanvasPresenter::present(display::State& state, bool render)
{
    if (!open_ || !render)
        return;  // frames the page skips are never converted
    display::canvas_palette(state, lut_);
    display::canvas_image(state, lut_, pixels_.data());
    web_canvas_put(pixels_.data());
}

void CanvasPresenter::pump(display::State&) {}

void CanvasPresenter::shutdown()
{
    open_ = false;
    detected_ = false;
}

} // namespace intro::web
