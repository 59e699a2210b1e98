// The picture drawn into a window surface without SDL: the block compare, the runs, the scaling,
// and frames of writes and slides of every size whose surface must always show the screen,
// drawing nothing outside the picture; the whole page at a scale, kept in step through writes,
// palette loads and page changes, and the screen drawn row by row from any origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "intro/gfx/display.hpp"
#include "intro/gfx/window_image.hpp"

namespace {

using namespace intro;
namespace d = intro::display;
namespace wi = intro::window_image;

TEST(WindowImage, DifferingBlocksNamesEachBlockWithAChangedByteInItsRange)
{
    std::vector<std::uint8_t> a(640, 7), b(640, 7);
    b[0] = 1;        // block 0
    b[8 * 63 + 7] = 1;  // block 63, its last byte
    b[8 * 64] = 1;   // block 64, the first of the high word
    b[639] = 1;      // block 79
    b[8 * 30 + 3] = 1;
    const wi::RowBlocks all = wi::differing_blocks(a.data(), b.data(), 0, 79);
    EXPECT_EQ(all.low, 1ull | 1ull << 30 | 1ull << 63);
    EXPECT_EQ(all.high, 1ull | 1ull << 15);
    const wi::RowBlocks part = wi::differing_blocks(a.data(), b.data(), 31, 64);
    EXPECT_EQ(part.low, 1ull << 63);
    EXPECT_EQ(part.high, 1ull);
}

TEST(WindowImage, RunsJoinAcrossOneBlockAndTheWordsOfTheMask)
{
    struct Case {
        const char* what;
        wi::RowBlocks blocks;
        std::vector<std::pair<int, int>> runs;  // pixel columns x0..x1 - 1
    };
    const Case cases[] = {
        {"none", {0, 0}, {}},
        {"first block", {1, 0}, {{0, 8}}},
        {"last block", {0, 1ull << 15}, {{632, 640}}},
        {"one block apart: one run", {0b101, 0}, {{0, 24}}},
        {"two blocks apart: two runs", {0b1001, 0}, {{0, 8}, {24, 32}}},
        {"across the words", {1ull << 63, 1}, {{504, 520}}},
        {"gap at the word boundary", {1ull << 62, 1}, {{496, 520}}},
        {"all", {~0ull, 0xffff}, {{0, 640}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> runs;
        wi::for_each_run(c.blocks, [&](int x0, int x1) { runs.emplace_back(x0, x1); });
        EXPECT_EQ(runs, c.runs) << c.what;
    }
}

// A surface of 32-bit pixels whose first pixel lies `offset` bytes past a 64-byte boundary, as a
// window surface lies past its page, so that both the aligned and the unaligned stores are drawn.
struct Surface {
    std::vector<std::uint32_t> storage;
    std::uint32_t* pixels = nullptr;
    Surface(std::size_t count, int offset, std::uint32_t fill) : storage(count + 32, fill)
    {
        const auto at = reinterpret_cast<std::uintptr_t>(storage.data());
        pixels = reinterpret_cast<std::uint32_t*>((at + 63) / 64 * 64 + static_cast<std::uintptr_t>(offset));
    }
    std::uint32_t& operator[](std::size_t i) { return pixels[i]; }
};

TEST(WindowImage, ScaledPixelsBecomeSquaresAndNothingAroundThem)
{
    std::vector<std::uint32_t> from(640);
    for (int x = 0; x < 640; ++x)
        from[static_cast<std::size_t>(x)] = 0x100000u + static_cast<std::uint32_t>(x);
    struct Case {
        int scale;
        int offset;  // bytes of the surface past a 64-byte boundary
        int x0;
        int n;
    };
    // An odd start and length exercise the wide loops' ends; a 2x surface on a 64-byte boundary
    // takes the lower row past the cache, one on 4, 16 or 36 bytes only partly or not at all.
    const Case cases[] = {
        {1, 0, 13, 27},  {2, 0, 13, 27}, {2, 0, 0, 640}, {2, 0, 8, 8},   {2, 0, 16, 3},  {2, 0, 24, 12},
        {2, 4, 13, 27},  {2, 4, 0, 640}, {2, 16, 0, 64}, {2, 16, 8, 27}, {2, 36, 0, 40}, {3, 0, 13, 27},
    };
    for (const Case& c : cases) {
        const int width = 704 * c.scale;  // pitch wider than the row, a multiple of 64 bytes
        Surface surface(static_cast<std::size_t>(width) * static_cast<std::size_t>(c.scale + 2), c.offset, 0xdeadu);
        auto* row = reinterpret_cast<std::uint8_t*>(surface.pixels + width);
        wi::draw_scaled(from.data(), c.x0, c.x0 + c.n, row, width * 4, c.scale);
        wi::flush_stores();
        for (int y = 0; y < c.scale + 2; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inside = y >= 1 && y <= c.scale && x >= c.x0 * c.scale && x < (c.x0 + c.n) * c.scale;
                const std::uint32_t want = inside ? from[static_cast<std::size_t>(x / c.scale)] : 0xdeadu;
                ASSERT_EQ(surface[static_cast<std::size_t>(y * width + x)], want)
                    << "scale " << c.scale << ", offset " << c.offset << ", pixels " << c.x0 << ".." << c.x0 + c.n
                    << ": at " << x << "," << y;
            }
    }
}

// A display state of its own, written as the graphics kit writes it: the bytes and their dirty
// marks.
struct Screen {
    std::unique_ptr<d::State> s = std::make_unique<d::State>();
    Screen()
    {
        d::clean_dirty(s->dirty[0], true);
        d::clean_dirty(s->dirty[1], true);
    }
    void write(int page, int row, int x0, int x1, std::uint8_t colour)
    {
        d::DirtyRows& dirty = s->dirty[static_cast<std::size_t>(page)];
        for (int x = x0; x <= x1; ++x)
            s->memory[static_cast<std::size_t>(page) * d::page_stride + static_cast<std::size_t>(row) * 640 + x] = colour;
        if (dirty.all)
            return;
        const std::size_t r = static_cast<std::size_t>(row);
        if (dirty.first[r] == d::page_width) {
            dirty.list[static_cast<std::size_t>(dirty.count++)] = static_cast<std::int16_t>(row);
            dirty.first[r] = static_cast<std::int16_t>(x0);
            dirty.last[r] = static_cast<std::int16_t>(x1);
        }
        dirty.first[r] = std::min<std::int16_t>(dirty.first[r], static_cast<std::int16_t>(x0));
        dirty.last[r] = std::max<std::int16_t>(dirty.last[r], static_cast<std::int16_t>(x1));
    }
    std::uint8_t shows(int x, int y) const
    {
        const std::int64_t at = static_cast<std::int64_t>(s->visible_page) * d::page_stride + s->origin + y * 640 + x;
        return at >= 0 && at < d::memory_size ? s->memory[static_cast<std::size_t>(at)] : 0;
    }
};

TEST(WindowImage, FramesOfWritesAndSlidesAlwaysShowTheScreen)
{
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = 0xff000000u | static_cast<std::uint32_t>(i) * 0x010203u;
    // From the middle, and from the page's top and bottom, where the first and last rows slide.
    // The picture 3 pixels into an unaligned surface, and 16 pixels into one on a 64-byte
    // boundary, whose lower rows at 2x go past the cache.
    for (const int border : {3, 16})
    for (const int start : {40, 0, d::page_rows - 480})
    for (const int scale : {1, 2}) {
        Screen screen;
        std::mt19937 random(static_cast<unsigned>(4711 + scale + start));
        // Horizontal bands of colour, as the picture has, so that a slide changes whole rows.
        for (int row = 0; row < d::page_rows; ++row)
            screen.write(1, row, 0, 639, static_cast<std::uint8_t>(row % 7 < 3 ? 0 : row / 3));
        screen.s->visible_page = 1;
        wi::Image image;
        wi::prepare(image, true);
        // `border` pixels around the picture must stay as they are.
        const int pitch_pixels = 640 * scale + 2 * border;
        Surface surface(static_cast<std::size_t>(pitch_pixels) * static_cast<std::size_t>(480 * scale + 2 * border), 0,
                        0x5a5au);
        const wi::Target to{reinterpret_cast<std::uint8_t*>(surface.pixels + border * pitch_pixels + border),
                            pitch_pixels * 4, scale};
        int row = start;
        std::uint32_t generation = 1;
        const int slides[] = {1, 1, -1, 0, 1, -1, -1, 2, -5, 1, 0, 30, -1};
        for (int frame = 0; frame < 40; ++frame) {
            for (int k = 0; k < 40; ++k) {
                const int edge_rows[] = {0, 1, d::page_rows - 2, d::page_rows - 1};
                const int y = k < 4 ? edge_rows[k] : static_cast<int>(random() % d::page_rows);
                const int x0 = static_cast<int>(random() % 640);
                const int x1 = k % 5 == 0 ? std::min(639, x0 + static_cast<int>(random() % 100)) : x0;
                screen.write(1, y, x0, x1, static_cast<std::uint8_t>(random()));
            }
            if (frame == 20)
                ++generation;  // a palette load: every pixel again
            row = std::clamp(row + slides[frame % 13], 0, d::page_rows - 480);
            screen.s->origin = row * 640 + (frame == 45 ? 5 : 0);  // once inside a row
            wi::draw(image, *screen.s, to, lut, generation);
            for (int y = 0; y < 480 * scale + 2 * border; ++y)
                for (int x = 0; x < pitch_pixels; ++x) {
                    const int sx = x - border, sy = y - border;
                    const bool inside = sx >= 0 && sx < 640 * scale && sy >= 0 && sy < 480 * scale;
                    const std::uint32_t want = inside ? lut[screen.shows(sx / scale, sy / scale)] : 0x5a5au;
                    ASSERT_EQ(surface[static_cast<std::size_t>(y * pitch_pixels + x)], want)
                        << "border " << border << ", scale " << scale << ", frame " << frame << ", at " << sx << ","
                        << sy;
                }
        }
        EXPECT_EQ(screen.s->dirty[1].count, 0) << "every written row taken";
    }
}

TEST(WindowImage, AFrameOfNoChangeDrawsNoRowAndASlideDrawsOnlyWhatDiffers)
{
    Screen screen;
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = static_cast<std::uint32_t>(i);
    for (int row = 100; row < 110; ++row)
        screen.write(0, row, 0, 639, 9);  // one band, rows 100..109
    wi::Image image;
    wi::prepare(image, true);
    std::vector<std::uint32_t> surface(640 * 480);
    const wi::Target to{reinterpret_cast<std::uint8_t*>(surface.data()), 640 * 4, 1};
    wi::Rows rows = wi::draw(image, *screen.s, to, lut, 1);
    EXPECT_EQ(rows.first, 0);
    EXPECT_EQ(rows.last, 479);
    rows = wi::draw(image, *screen.s, to, lut, 1);
    EXPECT_LT(rows.last, rows.first) << "nothing changed, nothing drawn";
    screen.s->origin = 640;  // one row down: only the band's two edges change on the screen
    rows = wi::draw(image, *screen.s, to, lut, 1);
    EXPECT_EQ(rows.first, 99);
    EXPECT_EQ(rows.last, 109);
    screen.write(0, 200, 17, 17, 3);
    rows = wi::draw(image, *screen.s, to, lut, 1);
    EXPECT_EQ(rows.first, 199);
    EXPECT_EQ(rows.last, 199);
    EXPECT_EQ(surface[199 * 640 + 17], 3u);
}

TEST(WindowImage, APageImageFollowsWritesPaletteLoadsAndPagesAndDrawsOnlyWrittenRows)
{
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = 0xff000000u | static_cast<std::uint32_t>(i) * 0x010203u;
    for (const int scale : {1, 2}) {
        Screen screen;
        std::mt19937 random(static_cast<unsigned>(99 + scale));
        for (int page = 0; page < 2; ++page)
            for (int row = 0; row < d::page_rows; ++row)
                screen.write(page, row, 0, 639, static_cast<std::uint8_t>(row / 3 + 100 * page));
        const int pitch_pixels = 640 * scale + 16;  // wider than the row, as an X image may be
        Surface surface(static_cast<std::size_t>(pitch_pixels) * static_cast<std::size_t>(d::page_rows * scale), 0, 0);
        const wi::Target to{reinterpret_cast<std::uint8_t*>(surface.pixels), pitch_pixels * 4, scale};
        wi::PageImage image;
        std::uint32_t generation = 1;
        for (int frame = 0; frame < 12; ++frame) {
            int lowest = d::page_rows, highest = -1;
            for (int k = 0; k < 30; ++k) {
                const int y = k == 0 ? 0 : k == 1 ? d::page_rows - 1 : static_cast<int>(random() % d::page_rows);
                const int x0 = static_cast<int>(random() % 640);
                const int x1 = std::min(639, x0 + static_cast<int>(random() % 40));
                screen.write(screen.s->visible_page, y, x0, x1, static_cast<std::uint8_t>(random()));
                lowest = std::min(lowest, y);
                highest = std::max(highest, y);
            }
            const bool again = frame == 0 || frame == 5 || frame == 8;
            if (frame == 5)
                ++generation;  // a palette load
            if (frame == 8)
                screen.s->visible_page = 1;
            const wi::Rows rows = wi::draw_page(image, *screen.s, to, lut, generation);
            EXPECT_EQ(rows.first, again ? 0 : lowest) << "frame " << frame;
            EXPECT_EQ(rows.last, again ? d::page_rows - 1 : highest) << "frame " << frame;
            EXPECT_EQ(screen.s->dirty[static_cast<std::size_t>(screen.s->visible_page)].count, 0) << "rows taken";
            const std::uint8_t* page =
                screen.s->memory.data() + static_cast<std::size_t>(screen.s->visible_page) * d::page_stride;
            for (int y = 0; y < d::page_rows * scale; ++y)
                for (int x = 0; x < 640 * scale; ++x)
                    ASSERT_EQ(surface[static_cast<std::size_t>(y * pitch_pixels + x)],
                              lut[page[(y / scale) * 640 + x / scale]])
                        << "scale " << scale << ", frame " << frame << ", at " << x << "," << y;
        }
    }
}

TEST(WindowImage, TheScreenDrawnRowByRowShowsItFromAnyOrigin)
{
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = 0xff000000u | static_cast<std::uint32_t>(i) * 0x030201u;
    Screen screen;
    for (int page = 0; page < 2; ++page)
        for (int row = 0; row < d::page_rows; ++row)
            screen.write(page, row, 0, 639, static_cast<std::uint8_t>((row * 7 + page * 50) & 0xff));
    screen.write(1, 3, 5, 9, 250);
    struct Case {
        const char* what;
        int page;
        std::int32_t origin;
    };
    const Case cases[] = {
        {"inside a row", 0, 70 * 640 + 3},
        {"past the page into the next", 0, 300 * 640},
        {"past display memory", 1, 400 * 640},
        {"before the page", 0, -5 * 640 - 1},
    };
    for (const int scale : {1, 2})
        for (const Case& c : cases) {
            screen.s->visible_page = c.page;
            screen.s->origin = c.origin;
            std::vector<std::uint32_t> surface(static_cast<std::size_t>(640 * scale) * static_cast<std::size_t>(480 * scale));
            wi::draw_screen(*screen.s, wi::Target{reinterpret_cast<std::uint8_t*>(surface.data()), 640 * scale * 4, scale},
                            lut);
            for (int y = 0; y < 480 * scale; ++y)
                for (int x = 0; x < 640 * scale; ++x)
                    ASSERT_EQ(surface[static_cast<std::size_t>(y * 640 * scale + x)], lut[screen.shows(x / scale, y / scale)])
                        << c.what << ", scale " << scale << ", at " << x << "," << y;
        }
}

} // namespace
