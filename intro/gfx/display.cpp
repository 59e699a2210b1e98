// The graphics kit's operations on the emulated display: two pages of display memory, the
// palette registers, the window origin, the keyboard buffer and the text screen.
#include "intro/gfx/display.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "intro/gfx/gfx.hpp"
#include "intro/gfx/presenter.hpp"
#include "intro/os/quiet_stderr.hpp"

namespace intro::display {

namespace {

FrameClock& clock(Display& d) { return d.clock ? *d.clock : steady_frame_clock(); }

void mark(DirtyRows& d, int row, int x0, int x1)
{
    if (d.all)
        return;
    if (d.first[row] == page_width) {
        d.list[d.count++] = static_cast<std::int16_t>(row);
        d.first[row] = static_cast<std::int16_t>(x0);
        d.last[row] = static_cast<std::int16_t>(x1);
        return;
    }
    if (x0 < d.first[row])
        d.first[row] = static_cast<std::int16_t>(x0);
    if (x1 > d.last[row])
        d.last[row] = static_cast<std::int16_t>(x1);
}

// Writes n bytes of one colour from absolute offset `at`, dropping what lies outside display
// memory, and notes the page rows touched.
void fill(State& s, std::int64_t at, std::int64_t n, std::uint8_t colour)
{
    if (at < 0) {
        n += at;
        at = 0;
    }
    if (n > memory_size - at)
        n = memory_size - at;
    while (n > 0) {
        const int page = at >= page_stride ? 1 : 0;
        const std::int64_t rel = at - page * page_stride;
        const std::int64_t row = rel / page_width;
        const std::int64_t row_end = (row + 1) * page_width < page_stride ? (row + 1) * page_width : page_stride;
        const std::int64_t chunk = n < row_end - rel ? n : row_end - rel;
        std::memset(&s.memory[static_cast<std::size_t>(at)], colour, static_cast<std::size_t>(chunk));
        if (row < page_rows)
            mark(s.dirty[page], static_cast<int>(row), static_cast<int>(rel % page_width),
                 static_cast<int>(rel % page_width + chunk - 1));
        at += chunk;
        n -= chunk;
    }
}

std::int64_t page_base(int page) { return static_cast<std::int64_t>(page) * page_stride; }

void blank_text(State& s) { s.text.fill(TextCell{' ', 7}); }

void release_scripted_keys(Display& d)
{
    const std::vector<ScriptedKey>& script = d.options.keys;
    while (d.script_next < script.size() && script[d.script_next].frame <= d.state.retraces) {
        queue_key(d.state, script[d.script_next].character, script[d.script_next].scan);
        ++d.script_next;
    }
}

// Shows the frame and waits for the next tick of the virtual retrace.
void present_and_wait(Display& d)
{
    if (d.window_open)
        d.presenter->present(d.state, d.render);
    wait_for_retrace(d.retrace, clock(d));
    ++d.state.retraces;
    release_scripted_keys(d);
    if (d.options.png_dir.empty())
        return;
    for (const std::uint64_t frame : d.options.png_frames)
        if (frame == d.state.retraces) {
            const std::string error =
                save_screen_png(d.state, d.options.png_dir + "/frame-" + std::to_string(d.state.retraces) + ".png");
            if (!error.empty())
                os::report("preludix: " + error + "\n");
        }
}

} // namespace

Display::Display(presenter::Presenter* shown_by) : presenter(shown_by)
{
    clean_dirty(state.dirty[0], true);
    clean_dirty(state.dirty[1], true);
}

void configure(Display& d, DisplayOptions options)
{
    if (options.keys.size() > max_scripted_keys)
        options.keys.resize(max_scripted_keys);
    if (options.png_frames.size() > max_scripted_keys)
        options.png_frames.resize(max_scripted_keys);
    // In frame order, so that release is one pass; keys of one frame keep their order.
    std::stable_sort(options.keys.begin(), options.keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
    d.options = std::move(options);
    d.script_next = 0;
    release_scripted_keys(d);
}

void set_frame_clock(Display& d, FrameClock* c)
{
    d.clock = c;
    d.retrace = Retrace{};
}

void set_render_enabled(Display& d, bool enabled) { d.render = enabled; }

} // namespace intro::display


namespace intro {

using namespace display;

std::int16_t gfx_detect_svga(Display& d, std::int16_t)
{
    if (!d.presenter_ready)
        d.presenter_ready = d.presenter && d.presenter->detect(d.options.presenter);
    return d.presenter_ready ? code_graphics : 0;
}

void gfx_set_mode(Display& d, std::int16_t mode)
{
    State& s = d.state;
    if (mode == 25) {
        s.mode = Mode::graphics;
        s.memory.fill(0);
        clean_dirty(s.dirty[0], true);
        clean_dirty(s.dirty[1], true);
        s.drawing_page = 0;
        s.visible_page = 0;
        s.origin = 0;
        s.clip_width = screen_width;
        s.clip_height = screen_rows;
        s.cursor_x = s.cursor_y = 0;
        if (d.presenter_ready && !d.window_open) {
            d.window_open = d.presenter->open(d.options.presenter);
            if (!d.window_open)
                queue_key(s, 27, 1);  // a display that cannot show the picture ends the scene
        }
        return;
    }
    if (mode == 3) {
        if (d.window_open || d.presenter_ready)
            d.presenter->shutdown();
        d.window_open = false;
        d.presenter_ready = false;
        s.mode = Mode::text;
        blank_text(s);
        s.text_cursor_x = s.text_cursor_y = 0;
    }
    // Other modes are not part of this display.
}

void gfx_set_palette_entry(Display& d, std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue)
{
    if (index < 0 || index > 255)
        return;
    State& s = d.state;
    // The registers keep six bits, as the hardware does.
    s.palette[static_cast<std::size_t>(index)] =
        Rgb6{static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
             static_cast<std::uint8_t>(blue & 63)};
    ++s.palette_generation;
}

void gfx_select_drawing_page(Display& d, std::int16_t page)
{
    if (page == 0 || page == 1)
        d.state.drawing_page = page;
}

void gfx_set_page_size(Display& d, std::int16_t width, std::int16_t height)
{
    State& s = d.state;
    // Rows stay 640 bytes apart; the size is the clip of point drawing, within one page.
    s.clip_width = width < 0 ? 0 : width > page_width ? page_width : width;
    s.clip_height = height < 0 ? 0 : height > page_rows ? page_rows : height;
}

void gfx_clear_page(Display& d)
{
    State& s = d.state;
    if (s.mode == Mode::graphics) {
        const std::int64_t base = page_base(s.drawing_page);
        std::memset(&s.memory[static_cast<std::size_t>(base)], 0, page_stride);
        clean_dirty(s.dirty[static_cast<std::size_t>(s.drawing_page)], true);
    } else if (s.mode == Mode::text) {
        blank_text(s);
    }
}

void gfx_set_window_origin(Display& d, std::int16_t x, std::int16_t y)
{
    State& s = d.state;
    s.visible_page = s.drawing_page;
    s.origin = static_cast<std::int32_t>(y) * page_width + x;
    present_and_wait(d);
}

void gfx_show_page(Display& d, std::int16_t page)
{
    if (page != 0 && page != 1)
        return;
    d.state.visible_page = page;
    present_and_wait(d);
}

void gfx_move_cursor(Display& d, std::int16_t x, std::int16_t y)
{
    State& s = d.state;
    s.cursor_x = x;
    s.cursor_y = y;
}

void gfx_draw_run_image(Display& d, const std::uint8_t* runs, std::int16_t run_count, std::int16_t width)
{
    State& s = d.state;
    if (runs == nullptr || run_count <= 0 || width <= 0)
        return;
    const std::int64_t base = page_base(s.drawing_page);
    const int cx = s.cursor_x;
    const int last = cx + width - 1;
    int column = cx;
    int row = s.cursor_y;
    for (int r = 0; r < run_count; ++r) {
        const std::uint8_t colour = runs[2 * r];
        int n = runs[2 * r + 1];
        while (n > 0) {
            const int end = column + n - 1 < last ? column + n - 1 : last;
            const int length = end - column + 1;
            fill(s, base + static_cast<std::int64_t>(row) * page_width + column, length, colour);
            n -= length;
            column += length;
            if (column > last) {
                column = cx;
                --row;
            }
        }
    }
}

void gfx_set_colour(Display& d, std::int16_t colour) { d.state.colour = static_cast<std::uint8_t>(colour); }

void gfx_plot_point(Display& d, std::int16_t x, std::int16_t y)
{
    State& s = d.state;
    if (x < 0 || x >= s.clip_width || y < 0 || y >= s.clip_height)
        return;
    const std::size_t at = static_cast<std::size_t>(page_base(s.drawing_page)) +
                           static_cast<std::size_t>(y) * page_width + static_cast<std::size_t>(x);
    s.memory[at] = s.colour;
    mark(s.dirty[static_cast<std::size_t>(s.drawing_page)], y, x, x);
}

std::uint8_t gfx_read_pixel(Display& d, std::int16_t x, std::int16_t y)
{
    const State& s = d.state;
    const std::int64_t at = page_base(s.drawing_page) + static_cast<std::int64_t>(y) * page_width + x;
    return at >= 0 && at < memory_size ? s.memory[static_cast<std::size_t>(at)] : 0;
}

void gfx_poll_key(Display& d, std::uint8_t& character, std::uint8_t& scan)
{
    State& s = d.state;
    if (d.window_open)
        d.presenter->pump(s);
    release_scripted_keys(d);
    character = scan = 0;
    if (s.key_count == 0)
        return;
    const Key key = s.keys[s.key_head];
    s.key_head = (s.key_head + 1) % key_buffer_size;
    --s.key_count;
    character = key.character;
    scan = key.character == 0 ? key.scan : 0;
}

void gfx_reset_text_screen(Display& d)
{
    State& s = d.state;
    if (s.mode != Mode::text)
        return;
    // A terminal's clear leaves the cursor where it was: home it as well.
    static constexpr char clear[] = "\x1b[2J\x1b[H";
    std::fwrite(clear, 1, sizeof clear - 1, stdout);
    std::fflush(stdout);
    blank_text(s);
    s.text_cursor_x = s.text_cursor_y = 0;
}

} // namespace intro
