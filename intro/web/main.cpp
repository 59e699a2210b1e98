// preludix in the browser: the intro's flow, driven by the page. The page's clock (or its visitor,
// frame by frame) says which frame is due; the frames between the last one drawn and that one run
// without being drawn, so the scene is where the clock says whatever the display's rate, and a
// tab that was hidden goes on where it would be. Every retrace of the display is one frame,
// counted as the native intro counts them for its pictures.
#include <emscripten.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "intro/closing_text.hpp"
#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/gfx/presenter_web.hpp"
#include "intro/gfx/web_keys.hpp"
#include "intro/scene.hpp"

namespace {

enum class Stage { not_started, running, ended };

// What the page's calls work on, from the first to the last: the module's own.
struct Web {
    Stage stage = Stage::not_started;
    intro::SceneState scene;
    std::uint16_t seed = 0;  // of the stars
    // Waits for the retrace return at once: the page's clock paces the frames.
    intro::display::VirtualFrameClock clock;
    intro::web::CanvasPresenter canvas;
    intro::display::Display display{&canvas};
};

Web& self()
{
    static Web w;
    return w;
}

// The text screen with the closing lines, shown by the page in place of the canvas.
EM_JS(void, web_show_text, (const char* text), {
    var show = Module['showText'];
    if (show)
        show(UTF8ToString(text));
});

void end_scene(bool detected)
{
    using namespace intro;
    Web& w = self();
    if (detected) {
        gfx_set_mode(w.display, 3);
        gfx_clear_page(w.display);
    }
    std::string text;
    if (!detected)
        text.append(intro::closing_text::fallback).append("\n");
    text.append(intro::closing_text::line_1).append("\n").append(intro::closing_text::line_2).append("\n");
    web_show_text(text.c_str());
    w.stage = Stage::ended;
}

int frame() { return static_cast<int>(self().display.state.retraces); }

} // namespace

extern "C" {

// The intro up to its first retrace: the graphics mode set, the palette black (frame 0). `seed`
// places the stars. Returns 0, or -1 when the page has no canvas to draw on (the closing lines
// are shown then).
EMSCRIPTEN_KEEPALIVE int preludix_start(unsigned seed)
{
    using namespace intro;
    Web& w = self();
    if (w.stage != Stage::not_started)
        return w.stage == Stage::ended ? -1 : frame();
    Display& d = w.display;
    display::set_frame_clock(d, &w.clock);
    if (gfx_detect_svga(d, 0) == 0) {
        end_scene(false);
        return -1;
    }
    w.seed = static_cast<std::uint16_t>(seed);
    gfx_set_mode(d, 25);
    for (int i = 0; i <= 255; ++i)
        gfx_set_palette_entry(d, static_cast<std::int16_t>(i), 0, 0, 0);
    gfx_select_drawing_page(d, 1);
    gfx_set_page_size(d, 640, 540);
    gfx_clear_page(d);
    w.stage = Stage::running;
    return frame();
}

// Runs frames until `target` is shown, the scene ends on a key, or `budget_ms` of the page's time
// have passed; only the last frame shown is drawn. Returns the frame reached, -1 once the scene
// has ended.
EMSCRIPTEN_KEEPALIVE int preludix_run_to(double target, double budget_ms)
{
    using namespace intro;
    Web& w = self();
    if (w.stage != Stage::running)
        return w.stage == Stage::ended ? -1 : 0;
    Display& d = w.display;
    const double start = emscripten_get_now();
    while (frame() < target) {
        const bool last = frame() + 1 >= target || emscripten_get_now() - start > budget_ms;
        display::set_render_enabled(d, last);
        bool key = false;
        // Each step ends in one retrace, as in the native flow: the first shows page 1 from
        // row 50, the second page 0 with the pictures drawn and the palette still black, then
        // the scene's frames (the first of them, frame 3, the first picture).
        if (frame() == 0)
            gfx_set_window_origin(d, 0, 50);
        else if (frame() == 1)
            scene_setup(d, w.scene, w.seed);
        else
            key = scene_frame(d, w.scene);
        display::set_render_enabled(d, true);
        if (key) {
            end_scene(true);
            return -1;
        }
        if (last)
            break;
    }
    return frame();
}

// A key from the page's key events (KeyboardEvent.code and .key; modifiers as web_keys.hpp
// names them) into the keyboard buffer. Returns 1 when it is a key of the scene's.
EMSCRIPTEN_KEEPALIVE int preludix_key(const char* code, const char* key, unsigned modifiers)
{
    Web& w = self();
    if (w.stage != Stage::running)
        return 0;
    const auto pressed = intro::display::browser_key(code, key, modifiers);
    return pressed && intro::display::queue_key(w.display.state, pressed->character, pressed->scan) ? 1 : 0;
}

// The seed the native intro takes: the low 16 bits of the time in seconds.
EMSCRIPTEN_KEEPALIVE unsigned preludix_clock_seed() { return static_cast<unsigned>(std::time(nullptr) & 0xffff); }

} // extern "C"

int main() { return 0; }
