// The SDL2 presenter under the offscreen driver: detection, a window that always shows what the
// display holds while only the changed pixels are converted, and the window's events (keys,
// typed text, closing, quitting) taken from SDL's own queue into the keyboard buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/gfx/sdl/sdl_presenter.hpp"
#include "support/window_pixels.hpp"
#include "tests/intro/support/window_probe.hpp"

namespace {

using namespace intro;
namespace d = intro::display;
using testing_intro::expect_window_matches;

TEST(Detect, CountsOnlyDisplaysSomeoneCanSee)
{
    struct Case {
        const char* driver;  // SDL_VIDEODRIVER, nullptr for unset
        bool found;
    };
    // A driver named in a list is asked for by name as well.
    const Case cases[] = {{"none", false},          {"offscreen", true}, {"dummy", true},
                          {"none,offscreen", true}, {nullptr, false}};
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        sdl::SdlPresenter window;
        d::Display disp(&window);
        if (c.driver)
            setenv("SDL_VIDEODRIVER", c.driver, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        EXPECT_EQ(gfx_detect_svga(disp, 0) != 0, c.found) << (c.driver ? c.driver : "(unset)");
        EXPECT_EQ(disp.state.mode, d::Mode::none) << "detection changes no mode";
    }
    unsetenv("SDL_VIDEODRIVER");
}

// Both ways to the window: the streaming texture and the window surface.
class Window : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        // The offscreen driver's texture needs OpenGL, here emulated on the CPU, whose libraries
        // leak at exit after they have been unloaded.
        if (std::string(GetParam()) == "texture")
            GTEST_SKIP() << "the emulated GPU leaks at exit under the leak checker";
#endif
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        d::DisplayOptions options;
        options.presenter = std::string(GetParam()) == "texture" ? d::PresenterChoice::texture
                                                                 : d::PresenterChoice::surface;
        d::configure(disp, options);
        ASSERT_TRUE(testing_intro::open_intro_display(disp, clock));
    }
    void TearDown() override
    {
        window.shutdown();
        unsetenv("SDL_VIDEODRIVER");
    }

    // The offscreen driver's emulated GL surface keeps its first size when the window is
    // resized, so a read-back after a resize means nothing there.
    static bool resizes_follow() { return std::string(GetParam()) != "texture"; }

    d::VirtualFrameClock clock;
    sdl::SdlPresenter window;
    d::Display disp{&window};
};

TEST_P(Window, ShowsThePageThroughFramesOfChangesMovesAndPaletteLoads)
{
    for (int i = 0; i < 256; ++i)
        gfx_set_palette_entry(disp, static_cast<std::int16_t>(i), static_cast<std::int16_t>(i / 4),
                              static_cast<std::int16_t>(63 - i / 4), static_cast<std::int16_t>(i % 64));
    const std::uint8_t runs[] = {40, 255, 41, 255, 42, 255, 43, 255};
    gfx_move_cursor(disp, 100, 300);
    gfx_draw_run_image(disp, runs, 4, 200);
    gfx_set_window_origin(disp, 0, 50);
    expect_window_matches(window, disp, "first frame");
    gfx_show_page(disp, 0);
    expect_window_matches(window, disp, "page 0");
    // Slides of one and of several rows both ways, with points drawn in between, at 1x and 2x.
    const int slides[] = {1, 1, 5, -1, -3, 0, 7, -7, 1, 30, -29, 2};
    int row = 50;
    for (const int size : {1, 2}) {
        if (size > 1 && !resizes_follow())
            break;
        window_probe::set_window_size(window, 640 * size, 480 * size);
        for (int frame = 0; frame < 40; ++frame) {
            gfx_set_colour(disp, static_cast<std::int16_t>(frame * 7 + size));
            for (int k = 0; k < 50; ++k)
                gfx_plot_point(disp, static_cast<std::int16_t>((frame * 37 + k * 13) % 640),
                               static_cast<std::int16_t>((frame * 11 + k * 29) % 540));
            if (frame == 20)
                gfx_set_palette_entry(disp, 0, 63, 63, static_cast<std::int16_t>(size));
            row = (row + slides[frame % 12] + 101) % 101;
            gfx_set_window_origin(disp, 0, static_cast<std::int16_t>(row));
            expect_window_matches(window, disp, size == 1 ? "frame of changes at 1x" : "frame of changes at 2x");
        }
    }
    // A window that starts inside a row or reaches past the page.
    gfx_set_window_origin(disp, 3, 10);
    expect_window_matches(window, disp, "origin inside a row");
    gfx_set_window_origin(disp, 0, 300);
    expect_window_matches(window, disp, "past the page");
    gfx_set_colour(disp, 1);
    gfx_plot_point(disp, 0, 100);
    gfx_set_window_origin(disp, 0, 100);
    expect_window_matches(window, disp, "back in line");
}

TEST_P(Window, ATinyWindowNeitherCrashesNorStops)
{
    window_probe::set_window_size(window, 1, 1);
    for (int i = 0; i < 5; ++i)
        gfx_set_window_origin(disp, 0, static_cast<std::int16_t>(i));
    std::vector<std::uint32_t> shown(640 * 480);
    EXPECT_FALSE(window_probe::read_screen(window, disp.state, shown.data()));
    window_probe::set_window_size(window, 1280, 960);
    gfx_set_window_origin(disp, 0, 20);
    if (resizes_follow())
        expect_window_matches(window, disp, "after growing to 2x");
}

TEST_P(Window, BackToTextModeClosesTheWindow)
{
    gfx_set_window_origin(disp, 0, 0);
    EXPECT_NE(window_probe::describe(window).find(GetParam()), std::string::npos) << window_probe::describe(window);
    gfx_set_mode(disp, 3);
    std::vector<std::uint32_t> shown(640 * 480);
    EXPECT_FALSE(window_probe::read_screen(window, disp.state, shown.data()));
    EXPECT_EQ(disp.state.mode, d::Mode::text);
}

INSTANTIATE_TEST_SUITE_P(Presenters, Window, ::testing::Values("texture", "surface"));

// A key as the window system delivers it: the key event, then (for a key that types) its text.
struct KeyCase {
    const char* what;
    const char* scancode;     // SDL's scancode name
    const char* key;          // SDL's key name of the layout's key code ("" from the scancode)
    unsigned modifiers;
    const char* text;         // the text event that follows, nullptr for none
    std::vector<d::Key> want; // what the keyboard buffer then holds
};

class Input : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        d::DisplayOptions options;
        options.presenter = d::PresenterChoice::surface;
        d::configure(disp, options);
        ASSERT_NE(gfx_detect_svga(disp, 0), 0);
        d::set_frame_clock(disp, &clock);
        gfx_set_mode(disp, 25);
    }
    void TearDown() override
    {
        window.shutdown();
        unsetenv("SDL_VIDEODRIVER");
    }

    // Every key the buffer holds after the window's events have been taken.
    std::vector<d::Key> keys()
    {
        std::vector<d::Key> got;
        for (;;) {
            std::uint8_t character = 0, scan = 0;
            gfx_poll_key(disp, character, scan);
            if (character == 0 && scan == 0)
                return got;
            got.push_back(d::Key{character, scan});
        }
    }

    d::VirtualFrameClock clock;
    sdl::SdlPresenter window;
    d::Display disp{&window};
};

TEST_F(Input, KeysGiveTheirCharacterCodeAsTheLayoutTypesIt)
{
    using namespace window_probe;
    const KeyCase cases[] = {
        {"keypad *", "Keypad *", "", 0, "*", {{'*', 0}}},
        {"keypad +", "Keypad +", "", 0, "+", {{'+', 0}}},
        {"keypad -", "Keypad -", "", 0, "-", {{'-', 0}}},
        {"keypad /", "Keypad /", "", 0, "/", {{'/', 0}}},
        {"keypad 7 with Num Lock", "Keypad 7", "", 0, "7", {{'7', 0}}},
        {"keypad 8 without Num Lock is the up arrow", "Keypad 8", "", 0, nullptr, {{0, 72}}},
        {"German a umlaut", "'", "\xc3\xa4", 0, "\xc3\xa4", {{0x84, 0}}},
        {"German sharp s", "-", "\xc3\x9f", 0, "\xc3\x9f", {{0xE1, 0}}},
        {"German Shift+7 types a slash", "7", "7", mod_shift, "/", {{'/', 0}}},
        {"AltGr+Q types the at sign", "Q", "q", mod_alt_gr, "@", {{'@', 0}}},
        {"AltGr+E types the euro sign, which CP437 lacks", "E", "e", mod_alt_gr, "\xe2\x82\xac", {{'?', 0}}},
        {"Shift+A", "A", "a", mod_shift, "A", {{'A', 0}}},
        {"a key whose text never comes", "A", "a", 0, nullptr, {{'a', 0}}},
        {"ESC", "Escape", "", 0, nullptr, {{27, 0}}},
        {"RETURN", "Return", "", 0, nullptr, {{13, 0}}},
        {"keypad ENTER", "Keypad Enter", "", 0, nullptr, {{13, 0}}},
        {"Tab", "Tab", "", 0, nullptr, {{9, 0}}},
        {"Ctrl+A", "A", "a", mod_ctrl, nullptr, {{1, 0}}},
        {"Alt+A is an extended key and its text no second key", "A", "a", mod_alt, "a", {{0, 30}}},
        {"F1", "F1", "", 0, nullptr, {{0, 59}}},
        {"the up arrow", "Up", "", 0, nullptr, {{0, 72}}},
        {"Shift alone", "Left Shift", "", 0, nullptr, {}},
        {"F11 belongs to the window", "F11", "", 0, nullptr, {}},
    };
    for (const KeyCase& c : cases) {
        ASSERT_TRUE(push_key(window, c.scancode, c.key, c.modifiers)) << c.what;
        if (c.text) {
            ASSERT_TRUE(push_text(window, c.text)) << c.what;
        }
        const std::vector<d::Key> got = keys();
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].character, c.want[i].character) << c.what;
            if (c.want[i].character == 0) {
                EXPECT_EQ(got[i].scan, c.want[i].scan) << c.what;
            }
        }
    }
}

TEST_F(Input, TextWithoutAKeyEventIsTypedToo)
{
    // An input method sends its composed characters as text alone.
    ASSERT_TRUE(window_probe::push_text(window, "\xc3\xa9!"));
    const std::vector<d::Key> got = keys();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].character, 0x82);
    EXPECT_EQ(got[1].character, '!');
}

TEST_F(Input, ClosingTheWindowAndQuittingAreEsc)
{
    for (const bool close : {true, false}) {
        ASSERT_TRUE(close ? window_probe::push_window_close(window) : window_probe::push_quit(window));
        const std::vector<d::Key> got = keys();
        ASSERT_EQ(got.size(), 1u) << (close ? "close" : "quit");
        EXPECT_EQ(got[0].character, 27);
    }
}

} // namespace
