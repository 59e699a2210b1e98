// The pictures and the palette through the graphics kit itself: each picture drawn by the kit at
// its place in the scene matches a plain reading of its runs, and load_palette fills the colour
// registers with the palette.
#include "intro/assets/assets.hpp"

#include <gtest/gtest.h>

#include <string>

#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"

namespace {

using namespace intro;
namespace d = intro::display;

class WithTheKit : public ::testing::Test {
protected:
    void SetUp() override
    {
        gfx_set_mode(disp, 25);
        gfx_select_drawing_page(disp, 1);
        gfx_set_page_size(disp, 640, 540);
        gfx_clear_page(disp);
    }

    d::Display disp;
};

struct Placement {
    const char* name;      // the picture
    const RunImage* image; // its runs
    int x, y;              // cursor: the bottom-left corner
};

TEST_F(WithTheKit, EveryPictureDrawsAsItsRunsSay)
{
    const Placement placements[] = {
        {"strip_light_top", &strip_light_top, 0, 96},
        {"strip_light_bottom", &strip_light_bottom, 0, 525},
        {"board_logo", &board_logo, 158, 240},
        {"lines_panel", &lines_panel, 180, 300},
        {"credit_banner", &credit_banner, 245, 390},
    };
    for (const Placement& p : placements) {
        // A frame of colour 9 one pixel round the box shows anything drawn outside it.
        const int top = p.y - p.image->height + 1;
        const int right = p.x + p.image->width - 1;
        gfx_set_colour(disp, 9);
        for (int y = top - 1; y <= p.y + 1; ++y)
            for (int x = p.x - 1; x <= right + 1; ++x)
                gfx_plot_point(disp, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));

        gfx_move_cursor(disp, static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y));
        gfx_draw_run_image(disp, p.image->runs, p.image->run_count, p.image->width);

        // Plain reading: pixel k of the runs is column k % width of row k / width from the bottom.
        int k = 0;
        for (int r = 0; r < p.image->run_count; ++r)
            for (int n = 0; n < p.image->runs[2 * r + 1]; ++n, ++k) {
                const int x = p.x + k % p.image->width;
                const int y = p.y - k / p.image->width;
                ASSERT_EQ(gfx_read_pixel(disp, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
                          p.image->runs[2 * r])
                    << p.name << " at (" << x << ", " << y << ")";
            }
        for (int x = p.x; x <= right; ++x) {
            EXPECT_EQ(gfx_read_pixel(disp, static_cast<std::int16_t>(x), static_cast<std::int16_t>(top - 1)), 9) << p.name;
            EXPECT_EQ(gfx_read_pixel(disp, static_cast<std::int16_t>(x), static_cast<std::int16_t>(p.y + 1)), 9) << p.name;
        }
        for (int y = top; y <= p.y; ++y) {
            if (p.x > 0) {
                EXPECT_EQ(gfx_read_pixel(disp, static_cast<std::int16_t>(p.x - 1), static_cast<std::int16_t>(y)), 9) << p.name;
            }
            if (right < 639) {
                EXPECT_EQ(gfx_read_pixel(disp, static_cast<std::int16_t>(right + 1), static_cast<std::int16_t>(y)), 9) << p.name;
            }
        }
    }
}

TEST_F(WithTheKit, LoadPaletteFillsTheRegisters)
{
    const std::uint32_t before = disp.state.palette_generation;
    load_palette(disp, 0, 255);
    EXPECT_EQ(disp.state.palette_generation - before, 256u) << "one register write per entry";
    for (int i = 0; i < 256; ++i) {
        const d::Rgb6 reg = disp.state.palette[static_cast<std::size_t>(i)];
        EXPECT_EQ(reg.red, intro_palette[i].red) << "register " << i;
        EXPECT_EQ(reg.green, intro_palette[i].green) << "register " << i;
        EXPECT_EQ(reg.blue, intro_palette[i].blue) << "register " << i;
    }
}

TEST_F(WithTheKit, LoadPaletteTouchesOnlyItsRange)
{
    for (int i = 0; i < 256; ++i)
        gfx_set_palette_entry(disp, static_cast<std::int16_t>(i), 1, 2, 3);
    load_palette(disp, 96, 127);
    for (int i = 0; i < 256; ++i) {
        const d::Rgb6 reg = disp.state.palette[static_cast<std::size_t>(i)];
        const bool loaded = i >= 96 && i <= 127;
        EXPECT_EQ(reg.green, loaded ? intro_palette[i].green : 2) << "register " << i;
        EXPECT_EQ(reg.red, loaded ? intro_palette[i].red : 1) << "register " << i;
    }
}

} // namespace
