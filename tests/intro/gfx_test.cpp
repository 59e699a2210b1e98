// The graphics kit on the emulated display, without a window: pages, clip, reads, the run-image
// reader, clearing, window and retrace, keys, text reset and the picture of the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "support/png_pixels.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace intro;
namespace d = intro::display;
using testing_intro::read_png;

// The display in graphics mode, drawing on page 1 with the 640 x 540 page, on a virtual clock.
class Gfx : public ::testing::Test {
protected:
    void SetUp() override
    {
        d::set_frame_clock(disp, &clock);
        gfx_set_mode(disp, 25);
        gfx_select_drawing_page(disp, 1);
        gfx_set_page_size(disp, 640, 540);
        gfx_clear_page(disp);
    }
    std::uint8_t page1(int x, int y) { return disp.state.memory[d::page_stride + y * 640 + x]; }
    void fill_box(int x0, int y0, int x1, int y1, std::uint8_t colour)
    {
        gfx_set_colour(disp, colour);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                gfx_plot_point(disp, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    }

    d::VirtualFrameClock clock;
    d::Display disp;
};

// Each case draws runs at a cursor over a 6 x 4 box of colour 9 at columns 10..15, rows 17..20,
// and states the box afterwards, top row first, one character per pixel ('9' = untouched).
struct ReaderCase {
    const char* name;
    std::vector<std::uint8_t> runs;  // colour, count, ...
    std::int16_t width;
    const char* rows[4];
};

class Reader : public Gfx, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(Reader, DrawsTheRunsFromTheBottomLeft)
{
    const ReaderCase& c = GetParam();
    fill_box(10, 17, 15, 20, 9);
    gfx_move_cursor(disp, 10, 20);
    gfx_draw_run_image(disp, c.runs.data(), static_cast<std::int16_t>(c.runs.size() / 2), c.width);
    for (int r = 0; r < 4; ++r) {
        std::string row;
        for (int x = 10; x <= 15; ++x)
            row += static_cast<char>('0' + page1(x, 17 + r));
        EXPECT_EQ(row, c.rows[r]) << c.name << ", row " << 17 + r;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reader,
    ::testing::Values(
        ReaderCase{"a run ending exactly at the row's end", {1, 3, 2, 2}, 3,
                   {"999999", "999999", "229999", "111999"}},
        ReaderCase{"a run spanning several rows", {3, 8, 4, 1}, 3, {"999999", "334999", "333999", "333999"}},
        ReaderCase{"a count of 0 draws nothing and keeps the column", {5, 1, 6, 0, 7, 1}, 3,
                   {"999999", "999999", "999999", "579999"}},
        ReaderCase{"colour 0 overwrites", {0, 4}, 2, {"999999", "999999", "009999", "009999"}},
        ReaderCase{"stops in the middle of a row", {1, 2, 2, 3}, 4, {"999999", "999999", "299999", "112299"}},
        ReaderCase{"the full width", {1, 6, 2, 7}, 6, {"999999", "299999", "222222", "111111"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Gfx, ReaderDoesNotClip)
{
    // Columns 640 and 641 of row 100 are columns 0 and 1 of row 101.
    const std::uint8_t runs[] = {7, 8};
    gfx_move_cursor(disp, 638, 100);
    gfx_draw_run_image(disp, runs, 1, 4);
    EXPECT_EQ(page1(638, 100), 7);
    EXPECT_EQ(page1(639, 100), 7);
    EXPECT_EQ(page1(0, 101), 7);
    EXPECT_EQ(page1(1, 101), 7);
    // The row above wraps the same way.
    EXPECT_EQ(page1(638, 99), 7);
    EXPECT_EQ(page1(0, 100), 7);
    EXPECT_EQ(page1(1, 100), 7);
    EXPECT_EQ(page1(2, 100), 0);
    // Past the clip of point drawing (row 540 and beyond) images still land.
    gfx_move_cursor(disp, 0, 579);
    gfx_draw_run_image(disp, runs, 1, 8);
    EXPECT_EQ(page1(7, 579), 7);
}

TEST_F(Gfx, ReaderIgnoresWhatCannotBeDrawn)
{
    const std::uint8_t runs[] = {7, 255, 7, 255};
    gfx_move_cursor(disp, 0, 613);
    gfx_draw_run_image(disp, runs, 2, 0);   // no width: nothing
    gfx_draw_run_image(disp, runs, -3, 10); // no runs: nothing
    gfx_draw_run_image(disp, nullptr, 2, 10);
    EXPECT_EQ(page1(0, 613), 0);
    // Far below the end of display memory: dropped, no crash.
    gfx_move_cursor(disp, 0, 32000);
    gfx_draw_run_image(disp, runs, 2, 640);
    gfx_move_cursor(disp, -32000, -32000);
    gfx_draw_run_image(disp, runs, 2, 640);
    SUCCEED();
}

TEST_F(Gfx, PointsAreClippedToTheLogicalPage)
{
    struct Point {
        std::int16_t x, y;
        bool drawn;
    };
    const Point points[] = {{0, 0, true},     {639, 539, true}, {640, 0, false}, {-1, 5, false},
                            {0, 540, false},  {639, -1, false}, {320, 300, true}};
    gfx_set_colour(disp, 200);
    for (const Point& p : points) {
        gfx_plot_point(disp, p.x, p.y);
        if (p.drawn) {
            EXPECT_EQ(gfx_read_pixel(disp, p.x, p.y), 200) << p.x << "," << p.y;
        }
    }
    // (640, 0) would be column 0 of row 1; (-1, 5) column 639 of row 4.
    EXPECT_EQ(page1(0, 1), 0);
    EXPECT_EQ(page1(639, 4), 0);
    EXPECT_EQ(page1(0, 540), 0);
}

TEST_F(Gfx, ModeSetGivesTheWholeScreenAsPage)
{
    gfx_set_mode(disp, 25);
    EXPECT_EQ(disp.state.drawing_page, 0);
    EXPECT_EQ(disp.state.visible_page, 0);
    gfx_set_colour(disp, 5);
    gfx_plot_point(disp, 0, 480);
    gfx_plot_point(disp, 0, 479);
    EXPECT_EQ(disp.state.memory[480 * 640], 0);
    EXPECT_EQ(disp.state.memory[479 * 640], 5);
}

TEST_F(Gfx, ReadsAreNotClipped)
{
    gfx_set_colour(disp, 42);
    gfx_plot_point(disp, 0, 201);
    EXPECT_EQ(gfx_read_pixel(disp, 640, 200), 42);
    EXPECT_EQ(gfx_read_pixel(disp, -640, 202), 42);
    // Rows past the logical page are still display memory.
    const std::uint8_t runs[] = {77, 1};
    gfx_move_cursor(disp, 5, 600);
    gfx_draw_run_image(disp, runs, 1, 1);
    EXPECT_EQ(gfx_read_pixel(disp, 5, 600), 77);
    // Beyond display memory there is nothing.
    EXPECT_EQ(gfx_read_pixel(disp, 0, 32767), 0);
}

TEST_F(Gfx, PagesAreSeparate)
{
    gfx_set_colour(disp, 3);
    gfx_plot_point(disp, 10, 10);
    gfx_select_drawing_page(disp, 0);
    EXPECT_EQ(gfx_read_pixel(disp, 10, 10), 0);
    gfx_plot_point(disp, 10, 10);
    EXPECT_EQ(disp.state.memory[10 * 640 + 10], 3);
    // Row 614 of page 0 begins in the last bytes of the first 384 KB; page 1 starts after them.
    EXPECT_EQ(gfx_read_pixel(disp, 256, 614), 0);
    gfx_select_drawing_page(disp, 1);
    EXPECT_EQ(gfx_read_pixel(disp, 10, 10), 3);
}

TEST_F(Gfx, ClearingTheGraphicsPageClearsAllSixBanks)
{
    const std::uint8_t runs[] = {9, 255, 9, 255, 9, 130};
    gfx_move_cursor(disp, 0, 613);
    gfx_draw_run_image(disp, runs, 3, 640);
    gfx_select_drawing_page(disp, 0);
    gfx_move_cursor(disp, 0, 10);
    gfx_draw_run_image(disp, runs, 3, 640);
    gfx_select_drawing_page(disp, 1);
    gfx_clear_page(disp);
    for (std::int32_t i = 0; i < d::page_stride; ++i)
        ASSERT_EQ(disp.state.memory[static_cast<std::size_t>(d::page_stride + i)], 0) << i;
    EXPECT_EQ(disp.state.memory[10 * 640], 9);  // page 0 untouched
}

TEST_F(Gfx, ClearingInTextModeBlanksTheScreenAndKeepsTheCursor)
{
    gfx_set_mode(disp, 3);
    disp.state.text[5] = d::TextCell{'A', 0x1e};
    disp.state.text_cursor_x = 7;
    disp.state.text_cursor_y = 3;
    gfx_clear_page(disp);
    for (const d::TextCell& cell : disp.state.text) {
        ASSERT_EQ(cell.character, ' ');
        ASSERT_EQ(cell.attribute, 7);
    }
    EXPECT_EQ(disp.state.text_cursor_x, 7);
    EXPECT_EQ(disp.state.text_cursor_y, 3);
}

TEST(GfxNoMode, ClearingBeforeAnyModeDoesNothing)
{
    d::Display disp;
    disp.state.text[0] = d::TextCell{'X', 0x4f};
    disp.state.memory[0] = 8;
    gfx_clear_page(disp);
    EXPECT_EQ(disp.state.text[0].character, 'X');
    EXPECT_EQ(disp.state.memory[0], 8);
    EXPECT_EQ(disp.state.mode, d::Mode::none);
}

TEST_F(Gfx, WindowOriginAndShowPageWaitForTheRetrace)
{
    const auto start = clock.now();
    gfx_set_window_origin(disp, 0, 50);
    EXPECT_EQ(disp.state.visible_page, 1);
    EXPECT_EQ(disp.state.origin, 50 * 640);
    gfx_show_page(disp, 0);
    EXPECT_EQ(disp.state.visible_page, 0);
    EXPECT_EQ(disp.state.origin, 50 * 640);  // the last origin stays
    gfx_set_window_origin(disp, 0, 7);
    EXPECT_EQ(disp.state.retraces, 3u);
    // The first wait starts the ticks; each further wait is one 1/60 s tick.
    EXPECT_EQ((clock.now() - start).count(), 3 * 1'000'000'000LL / 60);
}

TEST(GfxNoMode, TwoDisplaysShareNothing)
{
    d::Display one, other;
    d::VirtualFrameClock clock;
    d::set_frame_clock(one, &clock);
    gfx_set_mode(one, 25);
    gfx_set_palette_entry(one, 5, 63, 0, 0);
    gfx_set_colour(one, 5);
    gfx_plot_point(one, 1, 1);
    gfx_set_window_origin(one, 0, 0);
    ASSERT_TRUE(d::queue_key(one.state, 'a', 30));
    EXPECT_EQ(other.state.mode, d::Mode::none);
    EXPECT_EQ(other.state.memory[641], 0);
    EXPECT_EQ(other.state.palette[5].red, 0);
    EXPECT_EQ(other.state.retraces, 0u);
    std::uint8_t c = 0, s = 0;
    gfx_poll_key(other, c, s);
    EXPECT_EQ(c + s, 0) << "a key of one display is no key of another";
    gfx_poll_key(one, c, s);
    EXPECT_EQ(c, 'a');
}

TEST(Retrace, TicksAtSixtyHertzAndResynchronisesWhenLate)
{
    d::VirtualFrameClock clock;
    d::Retrace r;
    using std::chrono::nanoseconds;
    for (int i = 1; i <= 600; ++i)
        EXPECT_EQ(d::wait_for_retrace(r, clock), i);
    EXPECT_EQ(clock.now(), nanoseconds(10'000'000'000));  // 600 ticks are exactly 10 s
    // A frame that takes 40 ms misses two ticks and lands on the next one, not three at once.
    clock.advance(nanoseconds(40'000'000));
    EXPECT_EQ(d::wait_for_retrace(r, clock), 603);
    EXPECT_EQ(d::wait_for_retrace(r, clock), 604);
    // A frame in the middle of a tick still waits for the next one.
    clock.advance(nanoseconds(1'000'000));
    EXPECT_EQ(d::wait_for_retrace(r, clock), 605);
}

TEST_F(Gfx, PollKeyNeverWaitsAndGivesTheScanCodeOnlyForExtendedKeys)
{
    std::uint8_t c = 9, s = 9;
    gfx_poll_key(disp, c, s);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(s, 0);
    ASSERT_TRUE(d::queue_key(disp.state, 'a', 30));
    ASSERT_TRUE(d::queue_key(disp.state, 0, 72));
    gfx_poll_key(disp, c, s);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(s, 0);
    gfx_poll_key(disp, c, s);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(s, 72);
    gfx_poll_key(disp, c, s);
    EXPECT_EQ(c + s, 0);
    // The buffer holds 15 keys; more are lost, as on the PC.
    for (int i = 0; i < d::key_buffer_size; ++i)
        ASSERT_TRUE(d::queue_key(disp.state, static_cast<std::uint8_t>('A' + i), 0));
    EXPECT_FALSE(d::queue_key(disp.state, 'Z', 0));
    for (int i = 0; i < d::key_buffer_size; ++i) {
        gfx_poll_key(disp, c, s);
        EXPECT_EQ(c, 'A' + i);
    }
}

// The options with the given key script; its complaint in `error`.
d::DisplayOptions with_keys(std::string_view script, std::string& error)
{
    d::DisplayOptions options;
    error = d::parse_key_script(script, options.keys);
    return options;
}

TEST_F(Gfx, ScriptedKeysArriveAtTheirFrame)
{
    std::string error;
    d::configure(disp, with_keys("2:13,0:0:72,bad,1:x", error));
    EXPECT_EQ(error, "item 3 \"bad\" is not frame:character[:scan]");
    std::uint8_t c = 0, s = 0;
    gfx_poll_key(disp, c, s);
    EXPECT_EQ(s, 72);
    gfx_poll_key(disp, c, s);
    EXPECT_EQ(c + s, 0);
    gfx_set_window_origin(disp, 0, 0);
    gfx_poll_key(disp, c, s);
    EXPECT_EQ(c, 0);
    gfx_set_window_origin(disp, 0, 0);
    gfx_poll_key(disp, c, s);
    EXPECT_EQ(c, 13);
    with_keys("1:256", error);
    EXPECT_EQ(error, "item 1 \"1:256\" is not frame:character[:scan]");
}

TEST(DisplayOptions, KeyScriptsKeepTheGoodItemsAndNameTheFirstBadOne)
{
    struct Case {
        const char* script;
        std::vector<d::ScriptedKey> keys;  // what is kept
        const char* error;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"0:13", {{0, 13, 0}}, ""},
        {"5:0:72,3:27", {{5, 0, 72}, {3, 27, 0}}, ""},
        {"9999999999:65", {{9999999999ull, 65, 0}}, ""},
        {"1:2:3:4", {}, "item 1 \"1:2:3:4\" is not frame:character[:scan]"},
        {"1:13,,2:27", {{1, 13, 0}, {2, 27, 0}}, "item 2 \"\" is not frame:character[:scan]"},
        {"1:-1,2:x,3:65", {{3, 65, 0}}, "item 1 \"1:-1\" is not frame:character[:scan]"},
        {"7", {}, "item 1 \"7\" is not frame:character[:scan]"},
        {"1:13:256", {}, "item 1 \"1:13:256\" is not frame:character[:scan]"},
        {"12345678901:13", {}, "item 1 \"12345678901:13\" is not frame:character[:scan]"},
    };
    for (const Case& c : cases) {
        std::vector<d::ScriptedKey> keys;
        EXPECT_EQ(d::parse_key_script(c.script, keys), c.error) << c.script;
        ASSERT_EQ(keys.size(), c.keys.size()) << c.script;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].frame, c.keys[i].frame) << c.script;
            EXPECT_EQ(keys[i].character, c.keys[i].character) << c.script;
            EXPECT_EQ(keys[i].scan, c.keys[i].scan) << c.script;
        }
    }
    // A script of more keys than the display keeps stops at the limit and says so.
    std::string script;
    for (std::size_t i = 0; i <= d::max_scripted_keys; ++i)
        script += std::to_string(i) + ":65,";
    std::vector<d::ScriptedKey> keys;
    EXPECT_EQ(d::parse_key_script(script, keys), "more than 64 keys");
    EXPECT_EQ(keys.size(), d::max_scripted_keys);
}

TEST(DisplayOptions, FrameListsAreNumbersSeparatedByCommas)
{
    struct Case {
        const char* list;
        std::vector<std::uint64_t> frames;
        bool good;
    };
    const Case cases[] = {
        {"5", {5}, true},       {"2,3", {2, 3}, true},   {"39,", {39}, true},
        {"", {}, true},         {"x", {}, false},        {"4,x", {4}, false},
        {"4,,5", {4}, false},   {"-1,18446744073709551616", {}, false},
        {"18446744073709551615", {18446744073709551615ull}, true},
        {"7,18446744073709551616", {7}, false}, {" 5", {}, false}, {"+5", {}, false}, {"5 ", {}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint64_t> frames;
        const std::string error = d::parse_frame_list(c.list, frames);
        EXPECT_EQ(error.empty(), c.good) << c.list << ": " << error;
        if (!c.good) {
            EXPECT_EQ(error, "\"" + std::string(c.list) + "\" is not a list of frame numbers");
        }
        EXPECT_EQ(frames, c.frames) << c.list;
    }
    std::string list;
    for (std::size_t i = 0; i <= d::max_scripted_keys; ++i)
        list += std::to_string(i) + ",";
    std::vector<std::uint64_t> frames;
    EXPECT_EQ(d::parse_frame_list(list, frames), "more than 64 frames");
    EXPECT_EQ(frames.size(), d::max_scripted_keys);
    frames.clear();
    EXPECT_EQ(d::parse_frame_list("1,\x1b[2J", frames), "\"1,\\x1B[2J\" is not a list of frame numbers");
}

TEST_F(Gfx, ChosenFramesAreSavedAsPicturesAndAFreshDisplayHasNoOptions)
{
    const testing_files::TempDir dir;
    d::DisplayOptions options;
    options.png_dir = dir.path;
    options.png_frames = {2, 4};
    options.keys = {{3, 'b', 0}, {1, 'a', 0}};
    d::configure(disp, options);
    for (int frame = 1; frame <= 4; ++frame)
        gfx_set_window_origin(disp, 0, 0);
    EXPECT_EQ(testing_files::directory_entries(dir.path), (std::set<std::string>{"frame-2.png", "frame-4.png"}));
    std::uint8_t c = 0, s = 0;
    gfx_poll_key(disp, c, s);
    EXPECT_EQ(c, 'a') << "keys come in frame order, whatever order they were given in";
    gfx_poll_key(disp, c, s);
    EXPECT_EQ(c, 'b');

    disp = d::Display{};
    d::set_frame_clock(disp, &clock);
    gfx_set_mode(disp, 25);
    for (int frame = 1; frame <= 6; ++frame)
        gfx_set_window_origin(disp, 0, 0);
    EXPECT_EQ(testing_files::directory_entries(dir.path).size(), 2u);
    gfx_poll_key(disp, c, s);
    EXPECT_EQ(c + s, 0);
}

// Standard output into a temporary file while `f` runs.
template <typename F>
std::string capture_stdout(F f)
{
    std::fflush(stdout);
    char name[] = "/tmp/gfx_test_XXXXXX";
    const int fd = mkstemp(name);
    const int saved = dup(1);
    dup2(fd, 1);
    f();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out;
    char buffer[256];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    unlink(name);
    return out;
}

TEST_F(Gfx, TextScreenResetClearsOnlyInTextMode)
{
    EXPECT_EQ(capture_stdout([this] { gfx_reset_text_screen(disp); }), "");
    gfx_set_mode(disp, 3);
    disp.state.text_cursor_x = 12;
    EXPECT_EQ(capture_stdout([this] { gfx_reset_text_screen(disp); }), "\x1b[2J\x1b[H");
    EXPECT_EQ(disp.state.text_cursor_x, 0);
    EXPECT_EQ(disp.state.text_cursor_y, 0);
}

TEST_F(Gfx, PaletteRegistersHoldSixBitsAndShowAtFullIntensity)
{
    gfx_set_palette_entry(disp, 17, 63, 0, 31);
    gfx_set_palette_entry(disp, 300, 1, 1, 1);  // no such register
    gfx_set_colour(disp, 17);
    gfx_plot_point(disp, 3, 52);
    gfx_set_window_origin(disp, 0, 50);
    EXPECT_EQ(d::screen_rgb(disp.state, 3, 2), 0xff007du);
    EXPECT_EQ(d::expand6(63), 255);
    EXPECT_EQ(d::expand6(0), 0);
    EXPECT_EQ(d::expand6(1), 4);
}

TEST_F(Gfx, ThePictureOfTheScreenIsWhatTheWindowShows)
{
    for (int i = 0; i < 256; ++i)
        gfx_set_palette_entry(disp, static_cast<std::int16_t>(i), static_cast<std::int16_t>(i % 64),
                              static_cast<std::int16_t>(i / 4), static_cast<std::int16_t>(63 - i % 64));
    for (int y = 0; y < 614; y += 3) {
        gfx_set_colour(disp, static_cast<std::int16_t>(y % 256));
        for (int x = y % 7; x < 640; x += 5)
            gfx_plot_point(disp, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    }
    gfx_set_window_origin(disp, 0, 33);
    const testing_files::TempDir temp;
    const std::string path = temp.file("gfx_screen.png");
    ASSERT_EQ(d::save_screen_png(disp.state, path), "");
    int w = 0, h = 0;
    const auto pixels = read_png(path, w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * 640 + x)], d::screen_rgb(disp.state, x, y)) << x << "," << y;
    std::remove(path.c_str());
    EXPECT_NE(d::save_screen_png(disp.state, "/nonexistent-dir/x.png"), "");
    gfx_set_mode(disp, 3);
    EXPECT_NE(d::save_screen_png(disp.state, path), "");
}

} // namespace
