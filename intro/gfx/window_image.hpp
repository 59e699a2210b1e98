// The picture as the CPU draws it into a window surface of 32-bit pixels, 640 x 480 scaled by a
// whole factor, kept in step with the display frame by frame by drawing only the 8-pixel blocks
// of the screen whose colour indices changed. A slide of one row changes a screen row only where
// its page row differs from the neighbouring one; that is kept as one bit per block and page row,
// so a frame reads neither the whole screen nor the whole page, only what it draws.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "intro/gfx/display_state.hpp"

namespace intro::window_image {

inline constexpr int block = 8;                                  // pixels per block
inline constexpr int row_blocks = display::screen_width / block;  // 80

// One bit per block of a 640-pixel row: blocks 0..63 in low, 64..79 in high.
struct RowBlocks {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

// Where the picture goes in the surface.
struct Target {
    std::uint8_t* pixels = nullptr;  // top-left pixel of the scaled picture
    int pitch = 0;                   // bytes from one surface row to the next
    int scale = 1;                   // each pixel a scale x scale square
};

// Rows a frame drew (of the screen, or of the page for a page image): first..last, none when
// last < first.
struct Rows {
    int first = display::screen_rows;
    int last = -1;
};

struct Image {
    std::vector<std::uint32_t> pixels;    // the held page in the surface's format, page_width x page_rows
    std::vector<std::uint8_t> indices;    // the colour indices the surface was last drawn from
    std::vector<RowBlocks> steps;         // per page row of indices: blocks that differ from the next row
    std::vector<RowBlocks> changed;       // per page row: blocks written since indices (dirty rows only)
    std::uint32_t lut_generation = ~0u;   // palette generation of the pixels
    int page = -1;                        // page held, -1 for none
    bool shown = false;                   // the surface shows indices from row shown_row on
    int shown_row = 0;
    std::array<std::uint8_t, display::screen_width> edge_row{};      // a row read across memory's ends
    std::array<std::uint32_t, display::screen_width> edge_pixels{};  // and its pixels
};

// Makes room for a page (a new window) or gives the memory back (`keep` false).
void prepare(Image& image, bool keep);

// The surface no longer shows what the image drew (new size, drawn by other means): the next
// frame draws all of it.
void forget_surface(Image& image);

// Brings the picture in `to` up to date with what the screen of `s` shows and takes the page's
// written rows. `lut` maps colour indices to the surface's pixels and was made for palette
// generation `generation`.
Rows draw(Image& image, display::State& s, const Target& to, const std::uint32_t* lut, std::uint32_t generation);

// The whole page at the window's scale, for a window that shows any of its rows by itself: a
// slide draws nothing, a frame only the rows written since the last one.
struct PageImage {
    std::uint32_t lut_generation = ~0u;  // palette generation of the pixels drawn
    int page = -1;                       // page drawn, -1 for none
    std::array<std::uint32_t, display::page_width> row{};  // a row's pixels on their way
};

// Brings the scaled page at `to` (page_rows * scale rows) up to date with the visible page: the
// rows written since the last frame, all of it after a change of palette or page. Returns the
// page rows drawn. Takes the page's written rows.
Rows draw_page(PageImage& image, display::State& s, const Target& to, const std::uint32_t* lut,
               std::uint32_t generation);

// The next draw_page draws all of the page.
void forget_page(PageImage& image);

// What the screen shows, each row read from display memory from the window origin on, into `to`
// (screen_rows * scale rows): for a window that starts inside a row or runs past the page.
void draw_screen(const display::State& s, const Target& to, const std::uint32_t* lut);

// Screen row y as colour indices: the visible page from the window origin on, 0 beyond display
// memory (read into `spare` then).
const std::uint8_t* screen_row(const display::State& s, int y, std::array<std::uint8_t, display::screen_width>& spare);

// Pixels x0..x1 - 1 of a row into a surface row at `to`, each a scale x scale square. At twice
// the size the lower row may be written past the cache: call flush_stores before the surface is
// handed to anyone else (draw does).
void draw_scaled(const std::uint32_t* from, int x0, int x1, std::uint8_t* to, int pitch, int scale);

// Makes the surface writes that went past the cache visible to other processors.
void flush_stores();

// Blocks where the 640-byte rows a and b differ, for blocks first..last only; the others are 0.
RowBlocks differing_blocks(const std::uint8_t* a, const std::uint8_t* b, int first, int last);

// The first set block at or after `from`, row_blocks if none.
inline int next_set(const RowBlocks& b, int from)
{
    if (from < 64) {
        const std::uint64_t w = b.low & (~std::uint64_t{0} << from);
        if (w)
            return std::countr_zero(w);
        from = 64;
    }
    const std::uint64_t w = from < row_blocks ? b.high & (~std::uint64_t{0} << (from - 64)) : 0;
    return w ? 64 + std::countr_zero(w) : row_blocks;
}

// The first clear block at or after `from`, row_blocks if none.
inline int next_clear(const RowBlocks& b, int from)
{
    constexpr std::uint64_t high_used = (std::uint64_t{1} << (row_blocks - 64)) - 1;
    return next_set(RowBlocks{~b.low, ~b.high & high_used}, from);
}

// Calls draw(x0, x1) for each run of set blocks as pixel columns x0..x1 - 1; runs one block
// apart are taken as one, as drawing a block costs less than starting another run.
template <typename Draw>
void for_each_run(const RowBlocks& blocks, Draw draw)
{
    int start = next_set(blocks, 0);
    while (start < row_blocks) {
        int end = next_clear(blocks, start);
        int next = next_set(blocks, end);
        while (next < row_blocks && next <= end + 1) {
            end = next_clear(blocks, next);
            next = next_set(blocks, end);
        }
        draw(start * block, end * block);
        start = next;
    }
}

} // namespace intro::window_image
