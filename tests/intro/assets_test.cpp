// The intro's pictures and palette: the run reader's rules on a small page, every picture's
// size, runs and colours, and the palette's fixed entries, ramps and loading order.
#include "intro/assets/assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using intro::RunImage;

// ---- a reference reader -------------------------------------------------------------------------

// A page of colour indices, row 0 at the top.
struct Page {
    int width;                      // columns
    int height;                     // rows
    std::vector<std::uint8_t> cell; // width * height, row by row
    std::uint8_t& at(int x, int y) { return cell.at(static_cast<std::size_t>(y * width + x)); }
};

Page make_page(int width, int height, std::uint8_t fill)
{
    return Page{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), fill)};
}

// Draws runs with the bottom-left corner at the cursor: a row from the current column to the
// last column at most, then the row above from column cx; a count of 0 draws nothing; the reader
// stops after run_count runs wherever it is.
void draw_runs(Page& page, int cx, int cy, const std::uint8_t* runs, int run_count, int width)
{
    int x = cx;
    int y = cy;
    const int last = cx + width - 1;
    for (int r = 0; r < run_count; ++r) {
        const std::uint8_t colour = runs[2 * r];
        int n = runs[2 * r + 1];
        while (n > 0) {
            const int end = std::min(x + n - 1, last);
            for (int i = x; i <= end; ++i)
                page.at(i, y) = colour;
            n -= end - x + 1;
            x = end + 1;
            if (x > last) {
                x = cx;
                --y;
            }
        }
    }
}

// A picture as rows of colours, top row first.
std::vector<std::vector<std::uint8_t>> decode(const RunImage& image)
{
    Page page = make_page(image.width, image.height, 0);
    draw_runs(page, 0, image.height - 1, image.runs, image.run_count, image.width);
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < image.height; ++y)
        rows.emplace_back(page.cell.begin() + y * image.width, page.cell.begin() + (y + 1) * image.width);
    return rows;
}

// The longest-run encoding of a picture, bottom row first.
std::vector<std::uint8_t> encode(const std::vector<std::vector<std::uint8_t>>& rows)
{
    std::vector<std::uint8_t> runs;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        for (std::uint8_t c : *row) {
            if (!runs.empty() && runs[runs.size() - 2] == c && runs.back() < 255)
                ++runs.back();
            else {
                runs.push_back(c);
                runs.push_back(1);
            }
        }
    return runs;
}

std::string page_text(Page& page)
{
    std::string s;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x)
            s += static_cast<char>(page.at(x, y) == 9 ? '.' : '0' + page.at(x, y));
        s += '\n';
    }
    return s;
}

// ---- the reader's rules ---------------------------------------------------------------------

struct ReaderCase {
    const char* what;                // the rule shown
    std::vector<std::uint8_t> runs;  // colour, count pairs
    int run_count;                   // runs the reader takes
    int width;                       // image width
    const char* expected;            // 6 x 4 page after drawing at cursor (1, 3); '.' untouched
};

class Reader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, DrawsOnASmallPage)
{
    const ReaderCase& c = GetParam();
    Page page = make_page(6, 4, 9);
    draw_runs(page, 1, 3, c.runs.data(), c.run_count, c.width);
    EXPECT_EQ(page_text(page), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Reader,
    ::testing::Values(
        ReaderCase{"a run ending at the row end leaves the next at the left of the row above",
                   {1, 4, 2, 2}, 2, 4, "......\n......\n.22...\n.1111.\n"},
        ReaderCase{"a long run goes on across several rows", {3, 10}, 1, 4,
                   "......\n.33...\n.3333.\n.3333.\n"},
        ReaderCase{"a count of 0 draws nothing and does not move on", {1, 2, 5, 0, 2, 2}, 3, 4,
                   "......\n......\n......\n.1122.\n"},
        ReaderCase{"colour 0 is drawn like any other", {0, 3, 4, 1}, 2, 4,
                   "......\n......\n......\n.0004.\n"},
        ReaderCase{"the reader stops after the run count, also mid-row", {1, 5, 2, 7}, 1, 4,
                   "......\n......\n.1....\n.1111.\n"},
        ReaderCase{"a width of one draws a column upwards", {6, 3, 7, 1}, 2, 1,
                   ".7....\n.6....\n.6....\n.6....\n"}));

// ---- the pictures ---------------------------------------------------------------------------

std::set<int> colour_range(int first, int last)
{
    std::set<int> s;
    for (int c = first; c <= last; ++c)
        s.insert(c);
    return s;
}

struct PictureCase {
    const char* name;        // the picture's name
    const RunImage* image;   // the picture
    int width;               // expected width
    int height;              // expected height
    std::set<int> colours;   // exactly the colours it uses
    bool above_star_colours; // every coloured pixel above 28 (it lies in the stars' rows)
};

std::vector<PictureCase> picture_cases()
{
    std::set<int> strip = colour_range(17, 31);
    strip.insert(0);
    return {
        {"strip_light_top", &intro::strip_light_top, 640, 46, strip, false},
        {"strip_light_bottom", &intro::strip_light_bottom, 640, 46, strip, false},
        {"board_logo", &intro::board_logo, 325, 79, {0, 143, 176, 178, 180, 182, 184, 186, 188, 190}, true},
        {"lines_panel", &intro::lines_panel, 280, 44, {0, 96, 104, 105, 106, 107, 109, 111, 113, 116, 119}, true},
        {"credit_banner", &intro::credit_banner, 150, 37, {0, 32, 34, 36, 38, 40, 42, 44, 46, 71}, true},
    };
}

class Picture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Picture, SizeAndPixelCountFromItsRuns)
{
    const PictureCase& c = GetParam();
    const RunImage& image = *c.image;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    ASSERT_GT(image.run_count, 0);
    long pixels = 0;
    for (int r = 0; r < image.run_count; ++r)
        pixels += image.runs[2 * r + 1];
    EXPECT_EQ(pixels, static_cast<long>(c.width) * c.height);
}

TEST_P(Picture, UsesExactlyItsColours)
{
    const PictureCase& c = GetParam();
    std::set<int> used;
    for (int r = 0; r < c.image->run_count; ++r)
        used.insert(c.image->runs[2 * r]);
    EXPECT_EQ(used, c.colours);
    if (c.above_star_colours) {
        for (int colour : used)
            EXPECT_TRUE(colour == 0 || colour > 28) << "colour " << colour;
    }
}

TEST_P(Picture, RunsAreAsLongAsPossible)
{
    const RunImage& image = *GetParam().image;
    const std::vector<std::uint8_t> runs(image.runs, image.runs + 2 * image.run_count);
    // The runs are exactly the longest-run encoding of what they draw: no count of 0, no run cut
    // short at a row end, a colour repeated only after a full 255.
    EXPECT_EQ(encode(decode(image)), runs);
}

INSTANTIATE_TEST_SUITE_P(All, Picture, ::testing::ValuesIn(picture_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Strips, ThreeRowsPerGreyAndTheBlackRow)
{
    EXPECT_EQ(intro::strip_light_top.run_count, 123);
    EXPECT_EQ(intro::strip_light_bottom.run_count, 123);
    const auto top = decode(intro::strip_light_top);
    const auto bottom = decode(intro::strip_light_bottom);
    ASSERT_EQ(top.size(), 46u);
    ASSERT_EQ(bottom.size(), 46u);
    for (int y = 0; y < 46; ++y) {
        // light at the top: 17, 17, 17, 18, .. 31 from the top, black at the bottom
        const int top_colour = y < 45 ? 17 + y / 3 : 0;
        // light at the bottom: black at the top, then 31 .. 17
        const int bottom_colour = y == 0 ? 0 : 31 - (y - 1) / 3;
        for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(top[y][x], top_colour) << "strip_light_top row " << y << " column " << x;
            ASSERT_EQ(bottom[y][x], bottom_colour) << "strip_light_bottom row " << y << " column " << x;
        }
    }
}

TEST(Strips, PlacedOnAPageTheyCoverTheRowsAboveTheCursor)
{
    // Each strip drawn at row y covers rows y - 45 .. y and leaves the rows around it alone.
    Page page = make_page(640, 120, 9);
    draw_runs(page, 0, 96, intro::strip_light_top.runs, intro::strip_light_top.run_count, 640);
    draw_runs(page, 0, 50, intro::strip_light_bottom.runs, intro::strip_light_bottom.run_count, 640);
    EXPECT_EQ(page.at(0, 4), 9);
    EXPECT_EQ(page.at(639, 5), 0);  // the band's black first row
    EXPECT_EQ(page.at(0, 47), 18);
    for (int y = 48; y <= 53; ++y)  // brightest in its middle rows
        EXPECT_EQ(page.at(320, y), 17) << "row " << y;
    EXPECT_EQ(page.at(639, 54), 18);
    EXPECT_EQ(page.at(639, 96), 0); // and black in its last
    EXPECT_EQ(page.at(0, 97), 9);
}

TEST(Pictures, HaveLetteringAndABlackBorder)
{
    // A picture that came out blank or with its glow cut off at the edges is easy to draw by
    // mistake: letters take a fair share of each picture and the outermost rows stay dark.
    struct Case {
        const RunImage* image; // the picture
        int letter_colour;     // colour of its letters
    };
    for (const Case& c : {Case{&intro::board_logo, 143}, Case{&intro::lines_panel, 96},
                          Case{&intro::credit_banner, 71}}) {
        const auto rows = decode(*c.image);
        long letters = 0;
        for (const auto& row : rows)
            letters += std::count(row.begin(), row.end(), c.letter_colour);
        const long pixels = static_cast<long>(c.image->width) * c.image->height;
        EXPECT_GT(letters * 10, pixels) << "letters cover under a tenth, colour " << c.letter_colour;
        for (int x = 0; x < c.image->width; ++x) {
            EXPECT_NE(rows.front()[x], c.letter_colour) << "letters touch the top edge";
            EXPECT_NE(rows.back()[x], c.letter_colour) << "letters touch the bottom edge";
        }
        for (const auto& row : rows) {
            EXPECT_NE(row.front(), c.letter_colour) << "letters touch the left edge";
            EXPECT_NE(row.back(), c.letter_colour) << "letters touch the right edge";
        }
    }
}

// ---- the palette ------------------------------------------------------------------------------

using Rgb = std::tuple<int, int, int>;

Rgb entry(int i)
{
    const intro::PaletteEntry& e = intro::intro_palette.at(static_cast<std::size_t>(i));
    return {e.red, e.green, e.blue};
}

TEST(Palette, ListedEntries)
{
    const std::vector<Rgb> text = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(entry(i), text[i]) << "entry " << i;

    const int grey[] = {59, 55, 52, 48, 45, 42, 38, 35, 31, 28, 25, 21, 18, 14, 11, 8};
    const int ramp16[] = {63, 59, 56, 53, 50, 47, 44, 41, 38, 34, 31, 28, 25, 22, 19, 16};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(entry(16 + i), Rgb(grey[i], grey[i], grey[i])) << "entry " << 16 + i;
        EXPECT_EQ(entry(32 + i), Rgb(ramp16[i], 0, 0)) << "entry " << 32 + i;
        EXPECT_EQ(entry(144 + i), Rgb(0, 0, ramp16[i])) << "entry " << 144 + i;
    }
    const int pink[] = {54, 46, 39, 31, 23, 16, 8, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(entry(48 + i), Rgb(63, pink[i], pink[i])) << "entry " << 48 + i;
    const int green[] = {63, 61, 59, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32,
                         30, 28, 26, 24, 21, 19, 17, 15, 13, 11, 9,  7,  5,  3,  1,  0};
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(entry(96 + i), Rgb(0, green[i], 0)) << "entry " << 96 + i;
    for (int i = 224; i <= 231; ++i)
        EXPECT_EQ(entry(i), Rgb(0, 0, 0)) << "entry " << i;
    EXPECT_EQ(entry(255), Rgb(63, 63, 63));
}

struct RampCase {
    int first, last; // the range
    Rgb from, to;    // its given ends
};

TEST(Palette, RangesGivenByTheirEndsAreFilledSmoothly)
{
    const RampCase ramps[] = {
        {56, 63, {63, 42, 23}, {39, 19, 0}},   {64, 71, {63, 63, 54}, {63, 61, 0}},
        {72, 79, {57, 54, 0}, {16, 16, 0}},    {80, 87, {52, 63, 23}, {24, 39, 0}},
        {88, 95, {54, 63, 54}, {0, 63, 0}},    {128, 135, {23, 47, 63}, {0, 23, 39}},
        {136, 143, {54, 54, 63}, {0, 1, 63}},  {160, 167, {60, 54, 63}, {42, 0, 63}},
        {168, 175, {38, 0, 57}, {10, 0, 16}},  {176, 183, {63, 54, 63}, {63, 0, 63}},
        {184, 191, {56, 0, 57}, {16, 0, 16}},  {192, 223, {63, 58, 55}, {10, 8, 3}},
    };
    for (const RampCase& r : ramps) {
        EXPECT_EQ(entry(r.first), r.from) << "entry " << r.first;
        EXPECT_EQ(entry(r.last), r.to) << "entry " << r.last;
        // every channel moves one way only, in steps that differ by at most one
        auto channel = [](int i, int k) {
            const Rgb e = entry(i);
            return k == 0 ? std::get<0>(e) : k == 1 ? std::get<1>(e) : std::get<2>(e);
        };
        for (int k = 0; k < 3; ++k) {
            int min_step = 99, max_step = -99;
            for (int i = r.first; i < r.last; ++i) {
                const int step = channel(i + 1, k) - channel(i, k);
                min_step = std::min(min_step, step);
                max_step = std::max(max_step, step);
            }
            EXPECT_LE(max_step - min_step, 1) << "range " << r.first << ".." << r.last << " channel " << k;
            EXPECT_TRUE(min_step >= 0 || max_step <= 0) << "range " << r.first << " channel " << k;
        }
    }
}

TEST(Palette, ColourCircleAtLevels49And10)
{
    EXPECT_EQ(entry(232), Rgb(49, 10, 10));
    EXPECT_EQ(entry(254), Rgb(49, 10, 10));
    double previous_hue = -1;
    for (int i = 232; i <= 254; ++i) {
        const auto [r, g, b] = entry(i);
        EXPECT_EQ(std::max({r, g, b}), 49) << "entry " << i;
        EXPECT_EQ(std::min({r, g, b}), 10) << "entry " << i;
        // the hue goes once round, red, yellow, green, cyan, blue, magenta, red
        double hue = std::atan2(std::sqrt(3.0) * (g - b), 2.0 * r - g - b) * 180 / std::numbers::pi;
        if (hue < 0)
            hue += 360;
        if (i == 254)
            hue = 360;
        EXPECT_GT(hue, previous_hue) << "entry " << i;
        previous_hue = hue;
    }
}

TEST(Palette, WhatTheSceneReliesOn)
{
    const int stars[] = {35, 31, 28, 25, 21, 18}; // colours 23..28, brightest for the fastest
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(entry(23 + i), Rgb(stars[i], stars[i], stars[i]));
    EXPECT_EQ(entry(97), Rgb(0, 61, 0));
    EXPECT_EQ(entry(126), Rgb(0, 1, 0));
    for (int i = 97; i < 126; ++i)
        EXPECT_GT(std::get<1>(entry(i)), std::get<1>(entry(i + 1))) << "bar colour " << i;
}

// ---- loading the palette ----------------------------------------------------------------------

struct Loaded {
    int index;
    Rgb rgb;
};
std::vector<Loaded> loaded;

void record(std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue)
{
    loaded.push_back({index, {red, green, blue}});
}

std::vector<int> indices_loaded(int first, int last)
{
    loaded.clear();
    intro::for_each_palette_entry(first, last, record);
    std::vector<int> out;
    for (const Loaded& l : loaded) {
        EXPECT_EQ(l.rgb, entry(l.index)) << "entry " << l.index;
        out.push_back(l.index);
    }
    return out;
}

std::vector<int> ascending(int first, int last)
{
    std::vector<int> v;
    for (int i = first; i <= last; ++i)
        v.push_back(i);
    return v;
}

TEST(LoadPalette, EveryEntryOfTheRangeInAscendingOrder)
{
    EXPECT_EQ(indices_loaded(0, 255), ascending(0, 255));
    EXPECT_EQ(indices_loaded(100, 103), ascending(100, 103));
    EXPECT_EQ(indices_loaded(7, 7), ascending(7, 7));
    EXPECT_TRUE(indices_loaded(10, 9).empty());
}

TEST(LoadPalette, ARangeBeyondTheTableIsCutToIt)
{
    EXPECT_EQ(indices_loaded(-20, 3), ascending(0, 3));
    EXPECT_EQ(indices_loaded(250, 400), ascending(250, 255));
}

// ---- the sources are the script's drawing -------------------------------------------------------

TEST(Generator, SourcesAreWhatTheScriptDraws)
{
    if (std::system("python3 -c '' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    const std::string command =
        std::string("python3 ") + SOURCE_DIR + "/tools/draw_intro_art.py --check";
    EXPECT_EQ(std::system(command.c_str()), 0)
        << "intro/assets differs from tools/draw_intro_art.py: run the script";
}

} // namespace
