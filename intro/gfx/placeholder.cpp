// Placeholder graphics kit: no display.
#include "intro/gfx/gfx.hpp"

namespace intro {
std::int16_t gfx_detect_svga(std::int16_t) { return 0; }
void gfx_set_mode(std::int16_t) {}
void gfx_set_palette_entry(std::int16_t, std::int16_t, std::int16_t, std::int16_t) {}
void gfx_select_drawing_page(std::int16_t) {}
void gfx_set_page_size(std::int16_t, std::int16_t) {}
void gfx_clear_page() {}
void gfx_set_window_origin(std::int16_t, std::int16_t) {}
void gfx_show_page(std::int16_t) {}
void gfx_move_cursor(std::int16_t, std::int16_t) {}
void gfx_draw_run_image(const std::uint8_t*, std::int16_t, std::int16_t) {}
void gfx_set_colour(std::int16_t) {}
void gfx_plot_point(std::int16_t, std::int16_t) {}
std::uint8_t gfx_read_pixel(std::int16_t, std::int16_t) { return 0; }
void gfx_poll_key(std::uint8_t& c, std::uint8_t& s) { c = s = 0; }
void gfx_reset_text_screen() {}
} // namespace intro
