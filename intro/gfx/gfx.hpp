// The graphics kit: display memory of two pages, 256 palette registers, the window origin and
// the keyboard, with the operations the intro calls.
#pragma once

#include <cstdint>

namespace intro {

std::int16_t gfx_detect_svga(std::int16_t hint);
void gfx_set_mode(std::int16_t mode);
void gfx_set_palette_entry(std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue);
void gfx_select_drawing_page(std::int16_t page);
void gfx_set_page_size(std::int16_t width, std::int16_t height);
void gfx_clear_page();
void gfx_set_window_origin(std::int16_t x, std::int16_t y);
void gfx_show_page(std::int16_t page);
void gfx_move_cursor(std::int16_t x, std::int16_t y);
void gfx_draw_run_image(const std::uint8_t* runs, std::int16_t run_count, std::int16_t width);
void gfx_set_colour(std::int16_t colour);
void gfx_plot_point(std::int16_t x, std::int16_t y);
std::uint8_t gfx_read_pixel(std::int16_t x, std::int16_t y);
void gfx_poll_key(std::uint8_t& character, std::uint8_t& scan);
void gfx_reset_text_screen();

} // namespace intro
