// The graphics kit's operations on the emulated display: two pages of display memory, the
// palette registers, the window origin, the keyboard buffer and the text screen.
#include "intro/gfx/display.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "intro/gfx/gfx.hpp"
#include "intro/gfx/presenter.hpp"
#include "intro/gfx/quiet_stderr.hpp"

namespace intro::display {

namespace {

// A key that enters the buffer once `frame` retraces have passed.
struct ScriptedKey {
    std::uint64_t frame;  // retrace count
    Key key;              // what is pressed
};

inline constexpr int max_scripted_keys = 64;

struct Kit {
    State state;
    bool presenter_ready = false;   // detect() succeeded
    bool window_open = false;       // graphics mode shown in a window
    bool render = true;             // draw the window when presenting
    FrameClock* clock = nullptr;    // nullptr: steady clock
    Retrace retrace;
    std::function<void(std::uint64_t)> hook;
    std::array<ScriptedKey, max_scripted_keys> script{};
    int script_count = 0;           // entries used
    int script_next = 0;            // first not yet released
    std::string picture_dir;        // where pictures of chosen frames go ("" for none)
    std::array<std::uint64_t, max_scripted_keys> picture_frames{};  // retraces to save
    int picture_count = 0;          // entries used
};

Kit& kit()
{
    // Lives to the end of the program; far too large for the stack.
    static Kit* k = [] {
        Kit* made = new Kit();
        clean_dirty(made->state.dirty[0], true);
        clean_dirty(made->state.dirty[1], true);
        made->script_count = 0;
        return made;
    }();
    return *k;
}

FrameClock& clock() { return kit().clock ? *kit().clock : steady_frame_clock(); }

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
    State& s = kit().state;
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
    State& s = kit().state;
    s.text.fill(TextCell{' ', 7});
}

void release_scripted_keys()
{
    Kit& k = kit();
    while (k.script_next < k.script_count && k.script[k.script_next].frame <= k.state.retraces) {
        const Key key = k.script[k.script_next].key;
        queue_key(key.character, key.scan);
        ++k.script_next;
    }
}

// Shows the frame, waits for the next tick of the virtual retrace and lets a test look.
void present_and_wait()
{
    Kit& k = kit();
    if (k.window_open)
        presenter::present(k.state, k.render);
    wait_for_retrace(k.retrace, clock());
    ++k.state.retraces;
    release_scripted_keys();
    if (k.hook)
        k.hook(k.state.retraces);
    for (int i = 0; i < k.picture_count; ++i)
        if (k.picture_frames[static_cast<std::size_t>(i)] == k.state.retraces) {
            const std::string error = save_screen_png(k.picture_dir + "/frame-" + std::to_string(k.state.retraces) + ".png");
            if (!error.empty())
                report("preludix: " + error + "\n");
        }
}

// Reads the environment's scripted keys and picture frames, once.
void read_environment()
{
    Kit& k = kit();
    if (const char* script = std::getenv("PRELUDIX_KEYS")) {
        const std::string error = set_key_script(script);
        if (!error.empty())
            std::fprintf(stderr, "preludix: PRELUDIX_KEYS: %s\n", error.c_str());
    }
    const char* dir = std::getenv("PRELUDIX_PNG_DIR");
    const char* frames = std::getenv("PRELUDIX_PNG_FRAMES");
    if (!dir || !frames || !*dir)
        return;
    k.picture_dir = dir;
    for (const char* at = frames; *at && k.picture_count < max_scripted_keys;) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(at, &end, 10);
        if (end == at) {
            std::fprintf(stderr, "preludix: PRELUDIX_PNG_FRAMES: \"%s\" is not a list of frame numbers\n", frames);
            break;
        }
        k.picture_frames[static_cast<std::size_t>(k.picture_count++)] = n;
        at = *end == ',' ? end + 1 : end;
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

const State& state() { return kit().state; }
State& mutable_state() { return kit().state; }

void reset()
{
    Kit& k = kit();
    presenter::shutdown();
    k.state.~State();
    new (&k.state) State();
    clean_dirty(k.state.dirty[0], true);
    clean_dirty(k.state.dirty[1], true);
    k.presenter_ready = false;
    k.window_open = false;
    k.render = true;
    k.clock = nullptr;
    k.retrace = Retrace{};
    k.hook = nullptr;
    k.script_count = 0;
    k.script_next = 0;
    k.picture_dir.clear();
    k.picture_count = 0;
}

bool queue_key(std::uint8_t character, std::uint8_t scan)
{
    State& s = kit().state;
    if (s.key_count == key_buffer_size)
        return false;
    s.keys[(s.key_head + s.key_count) % key_buffer_size] = Key{character, scan};
    ++s.key_count;
    return true;
}

void set_frame_hook(std::function<void(std::uint64_t)> hook) { kit().hook = std::move(hook); }

void set_frame_clock(FrameClock* c)
{
    kit().clock = c;
    kit().retrace = Retrace{};
}

void set_render_enabled(bool enabled) { kit().render = enabled; }

std::string set_key_script(std::string_view script)
{
    Kit& k = kit();
    k.script_count = 0;
    k.script_next = 0;
    std::string error;
    int item_number = 0;
    while (!script.empty()) {
        const auto comma = script.find(',');
        const std::string_view item = script.substr(0, comma);
        script = comma == std::string_view::npos ? std::string_view{} : script.substr(comma + 1);
        ++item_number;
        // frame:character[:scan], decimal numbers
        unsigned long values[3] = {0, 0, 0};
        int fields = 0;
        bool ok = !item.empty();
        std::size_t i = 0;
        while (ok && fields < 3) {
            std::size_t digits = 0;
            unsigned long v = 0;
            while (i < item.size() && item[i] >= '0' && item[i] <= '9' && digits < 10) {
                v = v * 10 + static_cast<unsigned long>(item[i] - '0');
                ++i;
                ++digits;
            }
            ok = digits > 0;
            values[fields++] = v;
            if (i == item.size())
                break;
            ok = ok && item[i] == ':';
            ++i;
        }
        ok = ok && i == item.size() && fields >= 2 && values[1] <= 255 && values[2] <= 255;
        if (!ok) {
            if (error.empty())
                error = "item " + std::to_string(item_number) + " \"" + std::string(item) +
                        "\" is not frame:character[:scan]";
            continue;
        }
        if (k.script_count == max_scripted_keys) {
            if (error.empty())
                error = "more than " + std::to_string(max_scripted_keys) + " keys";
            break;
        }
        // Keep the list in frame order so that release is one pass.
        int at = k.script_count;
        while (at > 0 && k.script[at - 1].frame > values[0]) {
            k.script[at] = k.script[at - 1];
            --at;
        }
        k.script[at] = ScriptedKey{values[0], Key{static_cast<std::uint8_t>(values[1]),
                                                  static_cast<std::uint8_t>(values[2])}};
        ++k.script_count;
    }
    release_scripted_keys();
    return error;
}

std::uint32_t screen_rgb(int x, int y)
{
    const State& s = kit().state;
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
    Kit& k = kit();
    static bool environment_read = false;
    if (!environment_read) {
        environment_read = true;
        read_environment();
    }
    if (!k.presenter_ready)
        k.presenter_ready = presenter::detect();
    return k.presenter_ready ? code_graphics : 0;
}

void gfx_set_mode(std::int16_t mode)
{
    Kit& k = kit();
    State& s = k.state;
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
        if (k.presenter_ready && !k.window_open) {
            k.window_open = presenter::open();
            if (!k.window_open)
                queue_key(27, 1);  // a display that cannot show the picture ends the scene
        }
        return;
    }
    if (mode == 3) {
        if (k.window_open || k.presenter_ready)
            presenter::shutdown();
        k.window_open = false;
        k.presenter_ready = false;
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
    State& s = kit().state;
    // The registers keep six bits, as the hardware does.
    s.palette[static_cast<std::size_t>(index)] =
        Rgb6{static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
             static_cast<std::uint8_t>(blue & 63)};
    ++s.palette_generation;
}

void gfx_select_drawing_page(std::int16_t page)
{
    if (page == 0 || page == 1)
        kit().state.drawing_page = page;
}

void gfx_set_page_size(std::int16_t width, std::int16_t height)
{
    State& s = kit().state;
    // Rows stay 640 bytes apart; the size is the clip of point drawing, within one page.
    s.clip_width = width < 0 ? 0 : width > page_width ? page_width : width;
    s.clip_height = height < 0 ? 0 : height > page_rows ? page_rows : height;
}

void gfx_clear_page()
{
    State& s = kit().state;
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
    State& s = kit().state;
    s.visible_page = s.drawing_page;
    s.origin = static_cast<std::int32_t>(y) * page_width + x;
    present_and_wait();
}

void gfx_show_page(std::int16_t page)
{
    if (page != 0 && page != 1)
        return;
    kit().state.visible_page = page;
    present_and_wait();
}

void gfx_move_cursor(std::int16_t x, std::int16_t y)
{
    State& s = kit().state;
    s.cursor_x = x;
    s.cursor_y = y;
}

void gfx_draw_run_image(const std::uint8_t* runs, std::int16_t run_count, std::int16_t width)
{
    State& s = kit().state;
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

void gfx_set_colour(std::int16_t colour) { kit().state.colour = static_cast<std::uint8_t>(colour); }

void gfx_plot_point(std::int16_t x, std::int16_t y)
{
    State& s = kit().state;
    if (x < 0 || x >= s.clip_width || y < 0 || y >= s.clip_height)
        return;
    const std::size_t at = static_cast<std::size_t>(page_base(s.drawing_page)) +
                           static_cast<std::size_t>(y) * page_width + static_cast<std::size_t>(x);
    s.memory[at] = s.colour;
    mark(s.dirty[static_cast<std::size_t>(s.drawing_page)], y, x, x);
}

std::uint8_t gfx_read_pixel(std::int16_t x, std::int16_t y)
{
    const State& s = kit().state;
    const std::int64_t at = page_base(s.drawing_page) + static_cast<std::int64_t>(y) * page_width + x;
    return at >= 0 && at < memory_size ? s.memory[static_cast<std::size_t>(at)] : 0;
}

void gfx_poll_key(std::uint8_t& character, std::uint8_t& scan)
{
    Kit& k = kit();
    State& s = k.state;
    if (k.window_open)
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
    State& s = kit().state;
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
