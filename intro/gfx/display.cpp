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

// The whole display: what the presenter shows, and what the program gave it to run with.
struct Display {
    State state;
    bool presenter_ready = false;   // detect() succeeded
    bool window_open = false;       // graphics mode shown in a window
    bool render = true;             // draw the window when presenting
    FrameClock* clock = nullptr;    // nullptr: steady clock
    Retrace retrace;                // ticks of the virtual retrace
    std::function<void(std::uint64_t)> hook;  // after every retrace wait, for tests
    DisplayOptions options;         // scripted keys in frame order
    std::size_t script_next = 0;    // first scripted key not yet released
};

Display& self()
{
    // Lives to the end of the program; far too large for the stack.
    static Display* d = [] {
        Display* made = new Display();
        clean_dirty(made->state.dirty[0], true);
        clean_dirty(made->state.dirty[1], true);
        return made;
    }();
    return *d;
}

FrameClock& clock() { return self().clock ? *self().clock : steady_frame_clock(); }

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
void fill(std::int64_t at, std::int64_t n, std::uint8_t colour)
{
    State& s = self().state;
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

void blank_text()
{
    State& s = self().state;
    s.text.fill(TextCell{' ', 7});
}

void release_scripted_keys()
{
    Display& d = self();
    const std::vector<ScriptedKey>& script = d.options.keys;
    while (d.script_next < script.size() && script[d.script_next].frame <= d.state.retraces) {
        queue_key(script[d.script_next].character, script[d.script_next].scan);
        ++d.script_next;
    }
}

// Shows the frame, waits for the next tick of the virtual retrace and lets a test look.
void present_and_wait()
{
    Display& d = self();
    if (d.window_open)
        presenter::present(d.state, d.render);
    wait_for_retrace(d.retrace, clock());
    ++d.state.retraces;
    release_scripted_keys();
    if (d.hook)
        d.hook(d.state.retraces);
    if (d.options.png_dir.empty())
        return;
    for (const std::uint64_t frame : d.options.png_frames)
        if (frame == d.state.retraces) {
            const std::string error =
                save_screen_png(d.options.png_dir + "/frame-" + std::to_string(d.state.retraces) + ".png");
            if (!error.empty())
                os::report("preludix: " + error + "\n");
        }
}

} // namespace

void clean_dirty(DirtyRows& d, bool all)
{
    d.first.fill(page_width);
    d.last.fill(-1);
    d.count = 0;
    d.all = all;
}

const State& state() { return self().state; }
State& mutable_state() { return self().state; }

void reset()
{
    Display& d = self();
    presenter::shutdown();
    d.state.~State();
    new (&d.state) State();
    clean_dirty(d.state.dirty[0], true);
    clean_dirty(d.state.dirty[1], true);
    d.presenter_ready = false;
    d.window_open = false;
    d.render = true;
    d.clock = nullptr;
    d.retrace = Retrace{};
    d.hook = nullptr;
    d.options = DisplayOptions{};
    d.script_next = 0;
}

void configure(DisplayOptions options)
{
    Display& d = self();
    if (options.keys.size() > max_scripted_keys)
        options.keys.resize(max_scripted_keys);
    if (options.png_frames.size() > max_scripted_keys)
        options.png_frames.resize(max_scripted_keys);
    // In frame order, so that release is one pass; keys of one frame keep their order.
    std::stable_sort(options.keys.begin(), options.keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
    d.options = std::move(options);
    d.script_next = 0;
    release_scripted_keys();
}

bool queue_key(std::uint8_t character, std::uint8_t scan)
{
    State& s = self().state;
    if (s.key_count == key_buffer_size)
        return false;
    s.keys[(s.key_head + s.key_count) % key_buffer_size] = Key{character, scan};
    ++s.key_count;
    return true;
}

void set_frame_hook(std::function<void(std::uint64_t)> hook) { self().hook = std::move(hook); }

void set_frame_clock(FrameClock* c)
{
    self().clock = c;
    self().retrace = Retrace{};
}

void set_render_enabled(bool enabled) { self().render = enabled; }

std::uint32_t screen_rgb(int x, int y)
{
    const State& s = self().state;
    if (s.mode != Mode::graphics || x < 0 || x >= screen_width || y < 0 || y >= screen_rows)
        return 0;
    const std::int64_t at = page_base(s.visible_page) + s.origin + static_cast<std::int64_t>(y) * page_width + x;
    const std::uint8_t index = at >= 0 && at < memory_size ? s.memory[static_cast<std::size_t>(at)] : 0;
    const Rgb6 c = s.palette[index];
    return static_cast<std::uint32_t>(expand6(c.red)) << 16 | static_cast<std::uint32_t>(expand6(c.green)) << 8 |
           expand6(c.blue);
}

} // namespace intro::display

namespace intro {

using namespace display;

std::int16_t gfx_detect_svga(std::int16_t)
{
    Display& d = self();
    if (!d.presenter_ready)
        d.presenter_ready = presenter::detect(d.options.presenter);
    return d.presenter_ready ? code_graphics : 0;
}

void gfx_set_mode(std::int16_t mode)
{
    Display& d = self();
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
            d.window_open = presenter::open(d.options.presenter);
            if (!d.window_open)
                queue_key(27, 1);  // a display that cannot show the picture ends the scene
        }
        return;
    }
    if (mode == 3) {
        if (d.window_open || d.presenter_ready)
            presenter::shutdown();
        d.window_open = false;
        d.presenter_ready = false;
        s.mode = Mode::text;
        blank_text();
        s.text_cursor_x = s.text_cursor_y = 0;
    }
    // Other modes are not part of this display.
}

void gfx_set_palette_entry(std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue)
{
    if (index < 0 || index > 255)
        return;
    State& s = self().state;
    // The registers keep six bits, as the hardware does.
    s.palette[static_cast<std::size_t>(index)] =
        Rgb6{static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
             static_cast<std::uint8_t>(blue & 63)};
    ++s.palette_generation;
}

void gfx_select_drawing_page(std::int16_t page)
{
    if (page == 0 || page == 1)
        self().state.drawing_page = page;
}

void gfx_set_page_size(std::int16_t width, std::int16_t height)
{
    State& s = self().state;
    // Rows stay 640 bytes apart; the size is the clip of point drawing, within one page.
    s.clip_width = width < 0 ? 0 : width > page_width ? page_width : width;
    s.clip_height = height < 0 ? 0 : height > page_rows ? page_rows : height;
}

void gfx_clear_page()
{
    State& s = self().state;
    if (s.mode == Mode::graphics) {
        const std::int64_t base = page_base(s.drawing_page);
        std::memset(&s.memory[static_cast<std::size_t>(base)], 0, page_stride);
        clean_dirty(s.dirty[static_cast<std::size_t>(s.drawing_page)], true);
    } else if (s.mode == Mode::text) {
        blank_text();
    }
}

void gfx_set_window_origin(std::int16_t x, std::int16_t y)
{
    State& s = self().state;
    s.visible_page = s.drawing_page;
    s.origin = static_cast<std::int32_t>(y) * page_width + x;
    present_and_wait();
}

void gfx_show_page(std::int16_t page)
{
    if (page != 0 && page != 1)
        return;
    self().state.visible_page = page;
    present_and_wait();
}

void gfx_move_cursor(std::int16_t x, std::int16_t y)
{
    State& s = self().state;
    s.cursor_x = x;
    s.cursor_y = y;
}

void gfx_draw_run_image(const std::uint8_t* runs, std::int16_t run_count, std::int16_t width)
{
    State& s = self().state;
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
            fill(base + static_cast<std::int64_t>(row) * page_width + column, length, colour);
            n -= length;
            column += length;
            if (column > last) {
                column = cx;
                --row;
            }
        }
    }
}

void gfx_set_colour(std::int16_t colour) { self().state.colour = static_cast<std::uint8_t>(colour); }

void gfx_plot_point(std::int16_t x, std::int16_t y)
{
    State& s = self().state;
    if (x < 0 || x >= s.clip_width || y < 0 || y >= s.clip_height)
        return;
    const std::size_t at = static_cast<std::size_t>(page_base(s.drawing_page)) +
                           static_cast<std::size_t>(y) * page_width + static_cast<std::size_t>(x);
    s.memory[at] = s.colour;
    mark(s.dirty[static_cast<std::size_t>(s.drawing_page)], y, x, x);
}

std::uint8_t gfx_read_pixel(std::int16_t x, std::int16_t y)
{
    const State& s = self().state;
    const std::int64_t at = page_base(s.drawing_page) + static_cast<std::int64_t>(y) * page_width + x;
    return at >= 0 && at < memory_size ? s.memory[static_cast<std::size_t>(at)] : 0;
}

void gfx_poll_key(std::uint8_t& character, std::uint8_t& scan)
{
    Display& d = self();
    State& s = d.state;
    if (d.window_open)
        presenter::pump(s);
    release_scripted_keys();
    character = scan = 0;
    if (s.key_count == 0)
        return;
    const Key key = s.keys[s.key_head];
    s.key_head = (s.key_head + 1) % key_buffer_size;
    --s.key_count;
    character = key.character;
    scan = key.character == 0 ? key.scan : 0;
}

void gfx_reset_text_screen()
{
    State& s = self().state;
    if (s.mode != Mode::text)
        return;
    // A terminal's clear leaves the cursor where it was: home it as well.
    static constexpr char clear[] = "\x1b[2J\x1b[H";
    std::fwrite(clear, 1, sizeof clear - 1, stdout);
    std::fflush(stdout);
    blank_text();
    s.text_cursor_x = s.text_cursor_y = 0;
}

} // namespace intro
