// The scene frame by frame on the headless display with a fixed seed: the star step, the bars,
// the bounce, the keys, and that frames leave the pictures intact and allocate nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "intro/assets/assets.hpp"
#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/scene.hpp"
#include "tests/intro/support/watched_clock.hpp"

// Counts allocations, so that a run of frames can show it makes none. (GCC cannot see that the
// replaced new and delete pair up through malloc and free.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> allocations{0};
void* operator new(std::size_t n)
{
    ++allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace intro;
namespace d = intro::display;

constexpr std::uint16_t test_seed = 4711;

// The display as the flow leaves it for the scene: graphics mode, black palette, page 1 drawn
// and cleared, window at row 50; on a virtual clock, without a window.
class Scene : public ::testing::Test {
protected:
    void SetUp() override
    {
        d::set_frame_clock(disp, &clock);
        gfx_set_mode(disp, 25);
        for (int i = 0; i < 256; ++i)
            gfx_set_palette_entry(disp, static_cast<std::int16_t>(i), 0, 0, 0);
        gfx_select_drawing_page(disp, 1);
        gfx_set_page_size(disp, 640, 540);
        gfx_clear_page(disp);
        gfx_set_window_origin(disp, 0, 50);
    }
    std::uint8_t at(int x, int y) { return gfx_read_pixel(disp, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)); }
    void put(int x, int y, int colour)
    {
        gfx_set_colour(disp, static_cast<std::int16_t>(colour));
        gfx_plot_point(disp, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    }

    testing_intro::WatchedClock clock;  // at every retrace: the test's look at the display
    d::Display disp;
};

// ---- the star step ------------------------------------------------------------------------

TEST_F(Scene, AStarIsFirstSeenOneColumnRightOfItsStart)
{
    Star s{10, 200, 23};
    star_step(disp, s, 1);
    EXPECT_EQ(s.x, 11);
    EXPECT_EQ(at(11, 200), 23);
    EXPECT_EQ(at(10, 200), 0);
    star_step(disp, s, 2);
    EXPECT_EQ(at(12, 200), 23);
    EXPECT_EQ(at(11, 200), 0);
}

TEST_F(Scene, StarsMoveByTheirClassAndPhase)
{
    // Class k moves in phases k..7.
    for (std::int16_t colour = 23; colour <= 28; ++colour)
        for (std::int16_t phase = 1; phase <= 7; ++phase) {
            Star s{100, 150, colour};
            star_step(disp, s, phase);
            EXPECT_EQ(s.x, phase >= colour - 22 ? 101 : 100) << "colour " << colour << " phase " << phase;
            gfx_clear_page(disp);
        }
}

TEST_F(Scene, AStarAtColumn640WrapsEvenWhileResting)
{
    put(639, 300, 28);
    Star resting{640, 300, 28};
    star_step(disp, resting, 1);  // class 6 rests in phase 1
    EXPECT_EQ(resting.x, 0);
    EXPECT_EQ(at(639, 300), 0);
    EXPECT_EQ(at(0, 300), 0);

    Star moving{640, 310, 23};
    star_step(disp, moving, 1);
    EXPECT_EQ(moving.x, 1);
    EXPECT_EQ(at(1, 310), 23);
}

TEST_F(Scene, AStarInColumn639LeavesTheClip)
{
    put(639, 320, 23);
    put(0, 321, 77);  // the read right of column 639
    Star s{639, 320, 23};
    star_step(disp, s, 3);
    EXPECT_EQ(s.x, 640);
    EXPECT_EQ(at(639, 320), 0);
    EXPECT_EQ(at(0, 321), 77);
    put(0, 321, 0);
    Star t{639, 330, 23};
    star_step(disp, t, 3);
    EXPECT_EQ(at(0, 331), 0);  // column 640 is outside the clip
}

TEST_F(Scene, AStarCatchingUpIsHiddenUntilThePixelAheadIsFree)
{
    put(50, 250, 23);
    put(51, 250, 25);  // the other star
    Star s{50, 250, 23};
    star_step(disp, s, 1);
    EXPECT_EQ(s.x, 51);
    EXPECT_EQ(at(50, 250), 0);   // its own pixel erased
    EXPECT_EQ(at(51, 250), 25);  // the other one left alone
    put(51, 250, 0);             // the other star moves on
    star_step(disp, s, 1);
    EXPECT_EQ(at(52, 250), 23);
}

TEST_F(Scene, StarsPassInFrontOfBlackAndBehindColour)
{
    struct Case {
        int colour_ahead;  // the picture's pixel right of the star
        bool drawn;        // star drawn there
    };
    const Case cases[] = {{0, true}, {29, false}, {126, false}, {143, false}, {28, false}};
    int row = 140;
    for (const Case& c : cases) {
        put(201, row, c.colour_ahead);
        Star s{200, static_cast<std::int16_t>(row), 24};
        star_step(disp, s, 7);
        EXPECT_EQ(at(201, row), c.drawn ? 24 : c.colour_ahead) << c.colour_ahead;
        // Moving on, it erases only what is 28 or less.
        star_step(disp, s, 7);
        EXPECT_EQ(at(201, row), c.colour_ahead > 28 ? c.colour_ahead : 0) << c.colour_ahead;
        ++row;
    }
}

TEST_F(Scene, StarsInTheBarRowsStopShowingOnceABarHasPassed)
{
    for (int k = 0; k < 850; ++k) {
        sweep_bar_left(disp, static_cast<std::int16_t>(850 - k), 350, 96, 126);
        sweep_bar_right(disp, static_cast<std::int16_t>(-210 + k), 395, 96, 126);
    }
    for (std::int16_t row : {std::int16_t{350}, std::int16_t{395}}) {
        Star s{300, row, 23};
        const std::uint8_t before = at(301, row);
        star_step(disp, s, 1);
        EXPECT_EQ(at(301, row), before);
        EXPECT_EQ(at(300, row), before);
    }
}

// ---- the bars -------------------------------------------------------------------------------

TEST_F(Scene, BarsDrawThirtySegmentsAndReturnTheNextPosition)
{
    EXPECT_EQ(sweep_bar_left(disp, 400, 350, 96, 126), 399);
    EXPECT_EQ(sweep_bar_right(disp, 200, 395, 96, 126), 201);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(at(400 + i, 350), 126);
        EXPECT_EQ(at(400 - 145 + i, 350), 97);
        EXPECT_EQ(at(200 - i, 395), 126);
        EXPECT_EQ(at(200 + 141 + i, 395), 97);
    }
    EXPECT_EQ(at(400 - 146, 350), 0);
    EXPECT_EQ(at(405, 350), 0);
    EXPECT_EQ(at(195, 395), 0);
    EXPECT_EQ(at(346, 395), 0);
    // The turns.
    EXPECT_EQ(sweep_bar_left(disp, 0, 350, 96, 126), 849);
    EXPECT_EQ(sweep_bar_right(disp, 640, 395, 96, 126), -209);
}

TEST_F(Scene, BarsMirrorEachOtherAndLeaveTheirLastColourBehind)
{
    std::int16_t upper = 850, lower = -210;
    const int checks[] = {1, 66, 67, 300, 430, 640, 849, 850, 851, 1000, 1700};
    int frame = 0;
    for (const int until : checks) {
        for (; frame < until; ++frame) {
            upper = sweep_bar_left(disp, upper, 350, 96, 126);
            lower = sweep_bar_right(disp, lower, 395, 96, 126);
        }
        for (int x = 0; x < 640; ++x) {
            ASSERT_NE(at(x, 350), 96);
            ASSERT_NE(at(x, 395), 96);
            if (x > 0) {
                ASSERT_EQ(at(x, 350), at(640 - x, 395)) << "after " << until << " frames, column " << x;
            }
        }
    }
    // Two whole passes: everything passed keeps 126, column 0 of row 350 keeps 125.
    EXPECT_EQ(at(0, 350), 125);
    for (int x = 1; x < 640; ++x)
        ASSERT_EQ(at(x, 350), 126) << x;
    for (int x = 0; x < 640; ++x)
        ASSERT_EQ(at(x, 395), 126) << x;
    // Nothing before the bars reach the screen: the upper from 784 down, the lower from -145 up.
    gfx_clear_page(disp);
    sweep_bar_left(disp, 785, 350, 96, 126);
    sweep_bar_right(disp, -146, 395, 96, 126);
    EXPECT_EQ(at(639, 350), 0);
    EXPECT_EQ(at(0, 395), 0);
    sweep_bar_left(disp, 784, 350, 96, 126);
    sweep_bar_right(disp, -145, 395, 96, 126);
    EXPECT_EQ(at(639, 350), 97);
    EXPECT_EQ(at(0, 395), 97);
}

// ---- the whole scene ------------------------------------------------------------------------

TEST_F(Scene, SetUpShowsBlankPage0WhileTheBlackPaletteBecomesTheScenes)
{
    std::vector<int> visible;
    std::vector<bool> palette_black;
    clock.on_retrace = [&] {
        visible.push_back(disp.state.visible_page);
        bool black = true;
        for (const d::Rgb6& c : disp.state.palette)
            black = black && c.red == 0 && c.green == 0 && c.blue == 0;
        palette_black.push_back(black);
    };
    SceneState scene;
    scene_setup(disp, scene, test_seed);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0], 0);
    EXPECT_TRUE(palette_black[0]);
    EXPECT_EQ(disp.state.visible_page, 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(disp.state.palette[static_cast<std::size_t>(i)].red, intro_palette[static_cast<std::size_t>(i)].red);
        EXPECT_EQ(disp.state.palette[static_cast<std::size_t>(i)].blue, intro_palette[static_cast<std::size_t>(i)].blue);
    }
    for (int i = 0; i < star_count; ++i) {
        const Star& s = scene.stars[static_cast<std::size_t>(i)];
        ASSERT_TRUE(s.x >= 0 && s.x <= 638 && s.y >= 130 && s.y <= 438 && s.colour >= 23 && s.colour <= 28) << i;
    }
    // No star is drawn before the first frame.
    for (int y = 130; y <= 438; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_FALSE(at(x, y) >= 23 && at(x, y) <= 28) << x << "," << y;
    scene_frame(disp, scene);
    EXPECT_EQ(disp.state.visible_page, 1);
    EXPECT_EQ(disp.state.origin, 50 * 640);
}

TEST_F(Scene, TheWindowBouncesBetweenRows0And100HoldingEachEndTwoFrames)
{
    SceneState scene;
    scene_setup(disp, scene, test_seed);
    std::vector<int> rows;
    clock.on_retrace = [&] { rows.push_back(disp.state.origin / 640); };
    for (int i = 0; i < 404; ++i)
        ASSERT_FALSE(scene_frame(disp, scene));
    ASSERT_EQ(rows.size(), 404u);
    std::vector<int> expected;
    for (int r = 50; r <= 100; ++r)
        expected.push_back(r);
    expected.push_back(100);
    for (int cycle = 0; expected.size() < 404; ++cycle) {
        for (int r = 99; r >= 0; --r)
            expected.push_back(r);
        expected.push_back(0);
        for (int r = 1; r <= 100; ++r)
            expected.push_back(r);
        expected.push_back(100);
    }
    expected.resize(404);
    EXPECT_EQ(rows, expected);
    for (std::size_t i = 0; i + 202 < rows.size(); ++i)
        ASSERT_EQ(rows[i], rows[i + 202]) << i;
}

TEST_F(Scene, KeysWithoutACharacterCodeNeverEndTheScene)
{
    SceneState scene;
    scene_setup(disp, scene, test_seed);
    clock.on_retrace = [&] { d::queue_key(disp.state, 0, 72); };
    for (int i = 0; i < 60; ++i)
        ASSERT_FALSE(scene_frame(disp, scene)) << i;
    clock.on_retrace = nullptr;
}

TEST_F(Scene, AKeyPressedBeforeTheSceneEndsItAfterTheFirstFrame)
{
    int frames = 0;
    clock.on_retrace = [&] { ++frames; };
    d::queue_key(disp.state, 'x', 45);
    run_scene(disp, test_seed);
    EXPECT_EQ(frames, 2);  // show_page(0) in the set-up, then one frame

    d::queue_key(disp.state, 0, 59);
    d::queue_key(disp.state, 'x', 45);
    frames = 0;
    run_scene(disp, test_seed);
    // Set-up, then two frames: F1 used up, then 'x'.
    EXPECT_EQ(frames, 3);
    clock.on_retrace = nullptr;

    SceneState scene;
    scene_setup(disp, scene, test_seed);
    d::queue_key(disp.state, 27, 1);
    EXPECT_TRUE(scene_frame(disp, scene));
    EXPECT_EQ(scene.key_character, 27);
    EXPECT_EQ(scene.key_scan, 0);
}

TEST_F(Scene, FramesLeaveEveryColouredPictureAndBandPixelIntact)
{
    SceneState scene;
    scene_setup(disp, scene, test_seed);
    std::vector<std::uint8_t> before(&disp.state.memory[d::page_stride], &disp.state.memory[d::page_stride] + 614 * 640);
    const long allocated = allocations.load();
    for (int i = 0; i < 900; ++i)
        ASSERT_FALSE(scene_frame(disp, scene));
    EXPECT_EQ(allocations.load(), allocated) << "frames allocate nothing";
    int stars = 0;
    for (int y = 0; y < 614; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint8_t was = before[static_cast<std::size_t>(y * 640 + x)];
            const std::uint8_t now = at(x, y);
            if (y == 350 || y == 395)
                continue;  // the bars' rows
            if (was > 28) {
                ASSERT_EQ(now, was) << x << "," << y;
            } else if (now != was) {
                ASSERT_TRUE(now == 0 || (now >= 23 && now <= 28)) << x << "," << y;
                ASSERT_TRUE(y >= 130 && y <= 438) << x << "," << y;
            }
            stars += now >= 23 && now <= 28 && y >= 130 && y <= 438;
        }
    EXPECT_GT(stars, 200);
    EXPECT_LE(stars, star_count);
}

} // namespace
