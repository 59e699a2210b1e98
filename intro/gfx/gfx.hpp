// The graphics kit: display memory of two pages, 256 palette registers, the window origin and
// the keyboard, with the operations the intro calls, each on the display it is given.
#pragma once

#include <cstdint>

namespace intro::display {
struct Display;
}

namespace intro {

using display::Display;

std::int16_t gfx_detect_svga(Display& d, std::int16_t hint);
void gfx_set_mode(Display& d, std::int16_t mode);
void gfx_set_palette_entry(Display& d, std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue);
void gfx_select_drawing_page(Display& d, std::int16_t page);
void gfx_set_page_size(Display& d, std::int16_t width, std::int16_t height);
void gfx_clear_page(Display& d);
void gfx_set_window_origin(Display& d, std::int16_t x, std::int16_t y);
void gfx_show_page(Display& d, std::int16_t page);
void gfx_move_cursor(Display& d, std::int16_t x, std::int16_t y);
void gfx_draw_run_image(Display& d, const std::uint8_t* runs, std::int16_t run_count, std::int16_t width);
void gfx_set_colour(Display& d, std::int16_t colour);
void gfx_plot_point(Display& d, std::int16_t x, std::int16_t y);
std::uint8_t gfx_read_pixel(Display& d, std::int16_t x, std::int16_t y);
void gfx_poll_key(Display& d, std::uint8_t& character, std::uint8_t& scan);
void gfx_reset_text_screen(Display& d);

} // namespace intro
