// The intro on a real X display (Xvfb, started for each test on a free display number): x11
// counts as a display, the window shows what the display holds without loading any GL, through
// the image shared with the server (read back from the server) and through the window surface
// (the one a server without shared memory gets), letterboxed in black, in full screen and back, and the
// program ends with its notice, status 80 and nothing on standard error, also when the X server
// goes away under it. Skipped when Xvfb cannot start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.hpp"
#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/gfx/sdl/sdl_presenter.hpp"
#include "support/window_pixels.hpp"
#include "support/xvfb.hpp"
#include "tests/intro/support/window_probe.hpp"

extern char** environ;

namespace {

using namespace intro;
namespace d = intro::display;
using testing_intro::expect_window_matches;

// Everything of a w x h window outside the centred picture is black.
void expect_black_border(sdl::SdlPresenter& window, d::Display& disp, int w, int h, const char* when)
{
    std::vector<std::uint32_t> shown;
    int width = 0, height = 0;
    ASSERT_TRUE(window_probe::read_window(window, disp.state, shown, width, height)) << when;
    ASSERT_EQ(width, w) << when;
    ASSERT_EQ(height, h) << when;
    const int scale = std::max(1, std::min(w / 640, h / 480));
    const int x0 = (w - 640 * scale) / 2, y0 = (h - 480 * scale) / 2;
    int wrong = 0;
    for (int y = 0; y < h && wrong < 5; ++y)
        for (int x = 0; x < w && wrong < 5; ++x) {
            const bool picture = x >= x0 && x < x0 + 640 * scale && y >= y0 && y < y0 + 480 * scale;
            const std::uint32_t v = shown[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            if (!picture && v != 0) {
                ADD_FAILURE() << when << ": border pixel " << x << "," << y << " shows " << std::hex << v << std::dec;
                ++wrong;
            }
        }
}

using testing_x11::Xvfb;

// Room for the window at twice the intro's size.
const std::string screen_size = "1400x1000x24";

class X11Display : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.start(screen_size))
            GTEST_SKIP() << "Xvfb cannot start here";
        setenv("DISPLAY", server.display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
    }
    void TearDown() override
    {
        window.shutdown();
        unsetenv("DISPLAY");
    }

    // Whether a GL stack is loaded into this process.
    static bool gl_loaded()
    {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.find("libGLX_mesa") != std::string::npos || line.find("_dri.so") != std::string::npos ||
                line.find("libgallium") != std::string::npos)
                return true;
        return false;
    }

    Xvfb server;
    d::VirtualFrameClock clock;
    sdl::SdlPresenter window;
    d::Display disp{&window};
};

// How the picture reaches the window without a GPU: the automatic choice takes the image shared
// with the server; the window surface is what is left where the server cannot share memory.
struct WindowPath {
    d::PresenterChoice choice;
    const char* described;
};

class X11Window : public X11Display, public ::testing::WithParamInterface<WindowPath> {};

INSTANTIATE_TEST_SUITE_P(Paths, X11Window,
                         ::testing::Values(WindowPath{d::PresenterChoice::automatic, "image shared with the X server"},
                                           WindowPath{d::PresenterChoice::surface, "window surface"}),
                         [](const auto& info) { return info.param.choice == d::PresenterChoice::automatic ? "shared" : "surface"; });

TEST_P(X11Window, CountsAsADisplayAndTheWindowDrawsItsFrames)
{
    d::DisplayOptions options;
    options.presenter = GetParam().choice;
    d::configure(disp, options);
    ASSERT_TRUE(testing_intro::open_intro_display(disp, clock));
    for (int i = 0; i < 256; ++i)
        gfx_set_palette_entry(disp, static_cast<std::int16_t>(i), static_cast<std::int16_t>(i % 64),
                              static_cast<std::int16_t>(i / 4), static_cast<std::int16_t>(63 - i % 64));
    const std::uint8_t runs[] = {40, 255, 41, 255, 42, 255, 43, 255, 7, 200};
    gfx_move_cursor(disp, 120, 320);
    gfx_draw_run_image(disp, runs, 5, 300);
    gfx_set_window_origin(disp, 0, 50);
    const std::string described = window_probe::describe(window);
    EXPECT_EQ(described.rfind("x11, 1280 x 960, ", 0), 0u) << described;
    EXPECT_NE(described.find(GetParam().described), std::string::npos) << "no GPU behind Xvfb: " << described;
    EXPECT_FALSE(gl_loaded()) << "the GL stack that was not chosen stays out of the process";
    expect_window_matches(window, disp, "first frame");
    for (int row = 51; row < 60; ++row) {
        gfx_set_colour(disp, static_cast<std::int16_t>(row));
        gfx_plot_point(disp, static_cast<std::int16_t>(row * 7), static_cast<std::int16_t>(row * 3));
        gfx_set_window_origin(disp, 0, static_cast<std::int16_t>(row));
    }
    expect_window_matches(window, disp, "after slides and points");
    for (int i = 0; i < 3; ++i) {
        gfx_set_colour(disp, static_cast<std::int16_t>(90 + i));
        gfx_plot_point(disp, static_cast<std::int16_t>(100 + 200 * i), static_cast<std::int16_t>(60 + 150 * i));
        gfx_set_window_origin(disp, 0, 59);
    }
    expect_window_matches(window, disp, "points without a slide");

    // F11 twice: full screen at the desktop's size and back; the picture stays right.
    std::uint8_t character = 0, scan = 0;
    for (const bool full : {true, false}) {
        ASSERT_TRUE(window_probe::push_key(window, "F11", "", 0));
        gfx_poll_key(disp, character, scan);
        EXPECT_EQ(character, 0);
        EXPECT_EQ(scan, 0) << "F11 is no key of the scene";
        EXPECT_EQ(window_probe::full_screen(window), full);
        for (int i = 0; i < 10; ++i) {
            gfx_set_window_origin(disp, 0, static_cast<std::int16_t>(60 + i));
            gfx_poll_key(disp, character, scan);
        }
        expect_window_matches(window, disp, full ? "full screen" : "back in the window");
    }

    // Letterboxed at 1x, a window that starts inside a row or runs past the page, a palette
    // change, the other page, and back at 2x.
    window_probe::set_window_size(window, 1000, 700);
    gfx_set_window_origin(disp, 0, 70);
    expect_window_matches(window, disp, "letterboxed at 1x");
    expect_black_border(window, disp, 1000, 700, "letterboxed where the 2x picture was");
    gfx_set_window_origin(disp, 3, 70);
    expect_window_matches(window, disp, "starting inside a row");
    gfx_set_window_origin(disp, 0, 300);
    expect_window_matches(window, disp, "past the page");
    gfx_set_window_origin(disp, 0, 71);
    expect_window_matches(window, disp, "back on a row");
    gfx_set_palette_entry(disp, 40, 63, 0, 0);
    gfx_set_window_origin(disp, 0, 71);
    expect_window_matches(window, disp, "after a palette change");
    gfx_show_page(disp, 0);
    expect_window_matches(window, disp, "the other page");
    window_probe::set_window_size(window, 1280, 960);
    gfx_show_page(disp, 1);
    gfx_set_window_origin(disp, 0, 72);
    expect_window_matches(window, disp, "at 2x again");
    gfx_set_mode(disp, 3);
}

TEST_F(X11Display, AServerThatSharesNoMemoryGetsTheWindowSurface)
{
    Xvfb plain;
    if (!plain.start(screen_size, "MIT-SHM"))
        GTEST_SKIP() << "Xvfb cannot start without MIT-SHM here";
    setenv("DISPLAY", plain.display.c_str(), 1);
    ASSERT_TRUE(testing_intro::open_intro_display(disp, clock));
    gfx_set_palette_entry(disp, 7, 63, 40, 10);
    const std::uint8_t runs[] = {7, 255, 0, 100, 7, 50};
    gfx_move_cursor(disp, 100, 300);
    gfx_draw_run_image(disp, runs, 3, 200);
    for (int row = 50; row < 55; ++row)
        gfx_set_window_origin(disp, 0, static_cast<std::int16_t>(row));
    const std::string described = window_probe::describe(window);
    EXPECT_NE(described.find("window surface"), std::string::npos) << described;
    expect_window_matches(window, disp, "without shared memory");
    gfx_set_mode(disp, 3);
}

struct Run {
    int status = -1;
    std::string out, err;
};

// Starts the intro with its output and error into files of `dir`.
pid_t start_intro(const std::filesystem::path& dir, const std::vector<std::string>& extra_env)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("PRELUDIX_", 0) != 0)
            env.push_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {PRELUDIX_BIN, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, PRELUDIX_BIN, &actions, nullptr, const_cast<char**>(argv), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void expect_notice_and_nothing_else(const std::filesystem::path& dir, const char* when)
{
    const std::string out = file_text(dir / "out");
    EXPECT_EQ(out.rfind("\x1b[2J\x1b[H\r ", 0), 0u) << when << ": " << out;
    EXPECT_EQ(out.size(), 7 + 78 + 81u) << when;
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n") << when;
    EXPECT_EQ(file_text(dir / "err"), "") << when;
}

TEST_F(X11Display, TheProgramEndsWithItsNoticeOnAKeyAndWhenTheServerGoesAway)
{
    const testing_files::TempDir temp; // its own, so that runs beside each other never share it
    const std::filesystem::path dir = temp.path;

    pid_t pid = start_intro(dir, {"PRELUDIX_KEYS=8:13"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(testing_x11::wait_exit(pid, 20000), 80);
    expect_notice_and_nothing_else(dir, "ended by RETURN");

    // The server ends while the scene runs: the picture of frame 5 shows it is running.
    pid = start_intro(dir, {"PRELUDIX_PNG_DIR=" + dir.string(), "PRELUDIX_PNG_FRAMES=5"});
    ASSERT_GT(pid, 0);
    for (int waited = 0; waited < 20000 && !std::filesystem::exists(dir / "frame-5.png"); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(dir / "frame-5.png"));
    server.stop();
    EXPECT_EQ(testing_x11::wait_exit(pid, 20000), 80);
    expect_notice_and_nothing_else(dir, "the X server went away");
}

} // namespace
