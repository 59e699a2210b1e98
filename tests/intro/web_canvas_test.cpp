// What the browser's presenter shows, without a browser: the canvas image equals the screen as
// the window and the PNG capture see it, wherever the window origin puts it in display memory;
// and browser key events become the keyboard buffer's keys as the window's keys do.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "intro/gfx/canvas_image.hpp"
#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"
#include "intro/gfx/web_keys.hpp"

namespace {

using namespace intro;
namespace d = intro::display;

struct OriginCase {
    const char* name;
    int page;
    std::int32_t origin;
};

class CanvasImage : public ::testing::TestWithParam<OriginCase> {
protected:
    d::Display disp;
};

TEST_P(CanvasImage, EqualsTheScreenPixelForPixel)
{
    d::VirtualFrameClock clock;
    d::set_frame_clock(disp, &clock);
    gfx_set_mode(disp, 25);
    d::State& s = disp.state;
    for (std::size_t i = 0; i < s.memory.size(); ++i)
        s.memory[i] = static_cast<std::uint8_t>(i * 7 + i / 640);
    for (int i = 0; i < 256; ++i)
        gfx_set_palette_entry(disp, static_cast<std::int16_t>(i), static_cast<std::int16_t>(i), static_cast<std::int16_t>(i / 4 + 1),
                              static_cast<std::int16_t>(63 - i % 64));
    s.visible_page = GetParam().page;
    s.origin = GetParam().origin;
    std::array<std::uint32_t, 256> lut{};
    d::canvas_palette(s, lut);
    std::vector<std::uint32_t> canvas(d::canvas_pixels, 0x12345678u);
    d::canvas_image(s, lut, canvas.data());
    int wrong = 0;
    for (int y = 0; y < d::screen_rows; ++y)
        for (int x = 0; x < d::screen_width; ++x) {
            const std::uint32_t rgb = d::screen_rgb(disp.state, x, y);
            const std::uint32_t expected = d::canvas_pixel(static_cast<std::uint8_t>(rgb >> 16),
                                                           static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
            if (canvas[static_cast<std::size_t>(y) * d::screen_width + x] != expected && wrong++ < 3)
                ADD_FAILURE() << "x " << x << " y " << y;
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Origins, CanvasImage,
                         ::testing::Values(OriginCase{"page0_row50", 0, 50 * 640},
                                           OriginCase{"page1_top", 1, 0},
                                           OriginCase{"page0_into_page1", 0, 500 * 640 + 3},
                                           OriginCase{"page1_past_memory", 1, d::page_stride - 100 * 640 + 7},
                                           OriginCase{"before_memory", 0, -3 * 640 - 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasImageText, BlackOutsideTheGraphicsMode)
{
    d::State s;
    s.mode = d::Mode::text;
    s.palette.fill(d::Rgb6{63, 63, 63});
    std::array<std::uint32_t, 256> lut{};
    d::canvas_palette(s, lut);
    std::vector<std::uint32_t> canvas(d::canvas_pixels, 0);
    d::canvas_image(s, lut, canvas.data());
    for (const std::uint32_t c : canvas)
        ASSERT_EQ(c, d::canvas_pixel(0, 0, 0));
    // Red first in memory, opaque.
    const std::uint32_t red = d::canvas_pixel(255, 1, 2);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&red);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[3], 255);
}

struct KeyCase {
    const char* code;   // KeyboardEvent.code
    const char* key;    // KeyboardEvent.key
    unsigned modifiers;
    std::optional<d::Key> expected;
};

constexpr unsigned ctrl = d::browser_ctrl, alt = d::browser_alt, alt_graph = d::browser_alt_graph;

TEST(BrowserKeys, AsTheKeyboardBufferTakesThem)
{
    const KeyCase cases[] = {
        {"KeyA", "a", 0, d::Key{'a', 30}},
        {"KeyA", "A", 0, d::Key{'A', 30}},
        {"KeyZ", "y", 0, d::Key{'y', 44}},          // a German layout: the layout's character
        {"Quote", "\xc3\xa4", 0, d::Key{0x84, 40}}, // ä in CP437
        {"Digit2", "\xe2\x82\xac", alt_graph, d::Key{'?', 3}},  // € has no CP437 code
        {"KeyQ", "@", ctrl | alt | alt_graph, d::Key{'@', 16}},  // AltGr as Ctrl+Alt
        {"Space", " ", 0, d::Key{' ', 57}},
        {"Enter", "Enter", 0, d::Key{13, 28}},
        {"NumpadEnter", "Enter", 0, d::Key{13, 28}},
        {"Escape", "Escape", 0, d::Key{27, 1}},
        {"Backspace", "Backspace", 0, d::Key{8, 14}},
        {"Tab", "Tab", 0, d::Key{9, 15}},
        {"KeyC", "c", ctrl, d::Key{3, 46}},
        {"KeyX", "x", alt, d::Key{0, 45}},
        {"Numpad1", "1", 0, d::Key{'1', 79}},
        {"Numpad1", "End", 0, d::Key{0, 79}},
        {"ArrowLeft", "ArrowLeft", 0, d::Key{0, 75}},
        {"F1", "F1", 0, d::Key{0, 59}},
        {"F12", "F12", 0, d::Key{0, 134}},
        {"F11", "F11", 0, std::nullopt},            // the browser's full screen
        {"ShiftLeft", "Shift", 0, std::nullopt},
        {"ControlLeft", "Control", ctrl, std::nullopt},
        {"Quote", "Dead", 0, std::nullopt},
        {"", "Unidentified", 0, std::nullopt},
        {"", "", 0, std::nullopt},
        {"KeyA", "\xff", 0, d::Key{'?', 30}},       // broken text, as the window takes it
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + c.key);
        const std::optional<d::Key> got = d::browser_key(c.code, c.key, c.modifiers);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->character, c.expected->character);
            EXPECT_EQ(got->scan, c.expected->scan);
        }
    }
}

} // namespace
