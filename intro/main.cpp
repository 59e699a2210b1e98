// preludix: the board's animated advertisement. Detects a display, shows the scene until a key
// with a character code, returns to the text screen and prints the closing notice.
#include <cstdio>
#include <memory>
#include <string_view>

#include "intro/closing_text.hpp"
#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/gfx/sdl/sdl_presenter.hpp"
#include "intro/os/standard_streams.hpp"
#include "intro/scene.hpp"

namespace intro {
namespace {

// Text-mode printing: every newline goes out as CR LF, on a terminal or into a file alike.
// Returns the characters printed, a newline counting once.
int print(std::string_view text)
{
    for (const char c : text) {
        if (c == '\n')
            std::fputc('\r', stdout);
        std::fputc(c, stdout);
    }
    std::fflush(stdout);
    return static_cast<int>(text.size());
}

} // namespace

void blank_palette(Display& d, int first, int last)
{
    for (int i = first; i <= last; ++i)
        gfx_set_palette_entry(d, static_cast<std::int16_t>(i), 0, 0, 0);
}

} // namespace intro

int main()
{
    using namespace intro;
    // The prints' results are not examined: nothing a reader does may cost the notice or the
    // exit status.
    os::keep_output_harmless();
    sdl::SdlPresenter window;
    const auto owned = std::make_unique<Display>(&window);  // far too large for the stack
    Display& d = *owned;
    // Scripted keys, saved frames and the presenter's way to the window, for tests and
    // demonstrations.
    display::configure(d, display::options_from_environment());
    const std::int16_t detected = gfx_detect_svga(d, 0);
    if (detected != 0) {
        gfx_set_mode(d, 25);
        blank_palette(d, 0, 255);
        gfx_select_drawing_page(d, 1);
        gfx_set_page_size(d, 640, 540);
        gfx_clear_page(d);
        gfx_set_window_origin(d, 0, 50);
        run_scene(d);
        gfx_set_mode(d, 3);
        gfx_reset_text_screen(d);
    }
    gfx_clear_page(d);
    if (detected == 0) {
        print(closing_text::fallback);
        print("\n");
    }
    print("\r");
    print(closing_text::line_1);
    print("\n");
    return print(closing_text::line_2) + print("\n");
}
