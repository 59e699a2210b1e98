// The picture drawn by the CPU into a window surface, frame by frame, only where it changed.
#include "intro/gfx/window_image.hpp"

#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace intro::window_image {

namespace {

namespace d = intro::display;

constexpr int width = d::page_width;

std::uint64_t word_at(const std::uint8_t* at)
{
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

void put(RowBlocks& b, int i, bool set)
{
    std::uint64_t& w = i < 64 ? b.low : b.high;
    const std::uint64_t bit = std::uint64_t{1} << (i & 63);
    w = set ? w | bit : w & ~bit;
}

bool empty(const RowBlocks& b) { return (b.low | b.high) == 0; }

// Calls f(block) for each set block.
template <typename F>
void for_each_block(const RowBlocks& b, F f)
{
    for (std::uint64_t w = b.low; w; w &= w - 1)
        f(std::countr_zero(w));
    for (std::uint64_t w = b.high; w; w &= w - 1)
        f(64 + std::countr_zero(w));
}

void convert(const std::uint8_t* from, std::uint32_t* to, int n, const std::uint32_t* lut)
{
    for (int i = 0; i < n; ++i)
        to[i] = lut[from[i]];
}

// The whole page again: pixels, indices and steps.
void rebuild(Image& im, const std::uint8_t* page, const std::uint32_t* lut)
{
    constexpr int pixels = width * d::page_rows;
    convert(page, im.pixels.data(), pixels, lut);
    std::memcpy(im.indices.data(), page, pixels);
    const std::uint8_t* rows = im.indices.data();
    for (int r = 0; r + 1 < d::page_rows; ++r)
        im.steps[static_cast<std::size_t>(r)] = differing_blocks(rows + r * width, rows + (r + 1) * width, 0, row_blocks - 1);
    im.steps[d::page_rows - 1] = RowBlocks{};
}

// The written rows' blocks that really changed, converted into pixels; indices still hold what
// the surface shows.
void convert_written(Image& im, const std::uint8_t* page, const d::DirtyRows& dirty, const std::uint32_t* lut)
{
    for (int i = 0; i < dirty.count; ++i) {
        const int r = dirty.list[static_cast<std::size_t>(i)];
        const std::size_t line = static_cast<std::size_t>(r) * width;
        RowBlocks& changed = im.changed[static_cast<std::size_t>(r)];
        changed = differing_blocks(page + line, im.indices.data() + line, dirty.first[static_cast<std::size_t>(r)] / block,
                                   dirty.last[static_cast<std::size_t>(r)] / block);
        for_each_block(changed, [&](int b) {
            const std::size_t at = line + static_cast<std::size_t>(b) * block;
            convert(page + at, im.pixels.data() + at, block, lut);
        });
    }
}

// After drawing: the indices take the written blocks, the steps next to them follow, and the
// page's rows count as clean.
void take_written(Image& im, const std::uint8_t* page, d::DirtyRows& dirty)
{
    std::uint8_t* rows = im.indices.data();
    for (int i = 0; i < dirty.count; ++i) {
        const int r = dirty.list[static_cast<std::size_t>(i)];
        const std::size_t line = static_cast<std::size_t>(r) * width;
        for_each_block(im.changed[static_cast<std::size_t>(r)], [&](int b) {
            const std::size_t at = line + static_cast<std::size_t>(b) * block;
            std::memcpy(rows + at, page + at, block);
        });
    }
    for (int i = 0; i < dirty.count; ++i) {
        const int r = dirty.list[static_cast<std::size_t>(i)];
        const std::uint8_t* here = rows + static_cast<std::size_t>(r) * width;
        // The two words of steps in registers while the row's blocks go by, stored once.
        RowBlocks above = r > 0 ? im.steps[static_cast<std::size_t>(r - 1)] : RowBlocks{};
        RowBlocks below = im.steps[static_cast<std::size_t>(r)];
        for_each_block(im.changed[static_cast<std::size_t>(r)], [&](int b) {
            const int x = b * block;
            if (r > 0)
                put(above, b, word_at(here - width + x) != word_at(here + x));
            if (r + 1 < d::page_rows)
                put(below, b, word_at(here + x) != word_at(here + width + x));
        });
        if (r > 0)
            im.steps[static_cast<std::size_t>(r - 1)] = above;
        im.steps[static_cast<std::size_t>(r)] = below;
        dirty.first[static_cast<std::size_t>(r)] = d::page_width;
        dirty.last[static_cast<std::size_t>(r)] = -1;
    }
    dirty.count = 0;
}

// Blocks of screen row y to draw: what differs between page row `row` now and indices row
// `was`, which the surface shows there.
RowBlocks row_changes(const Image& im, const std::uint8_t* page, const d::DirtyRows& dirty, int row, int was)
{
    const std::size_t r = static_cast<std::size_t>(row);
    const bool written = dirty.first[r] <= dirty.last[r];
    const int step = row - was;
    if (step == 0)
        return written ? im.changed[r] : RowBlocks{};
    const std::uint8_t* now = page + r * width;
    const std::uint8_t* shown = im.indices.data() + static_cast<std::size_t>(was) * width;
    if (step != 1 && step != -1)
        return differing_blocks(now, shown, 0, row_blocks - 1);
    // A row's neighbour: the steps say where it differs, except in the blocks this row changed.
    RowBlocks blocks = im.steps[static_cast<std::size_t>(step == 1 ? was : row)];
    if (written) {
        const RowBlocks& changed = im.changed[r];
        blocks.low &= ~changed.low;
        blocks.high &= ~changed.high;
        for_each_block(changed, [&](int b) { put(blocks, b, word_at(now + b * block) != word_at(shown + b * block)); });
    }
    return blocks;
}

} // namespace

void prepare(Image& im, bool keep)
{
    constexpr std::size_t pixels = static_cast<std::size_t>(width) * d::page_rows;
    if (keep) {
        im.pixels.assign(pixels, 0);
        im.indices.assign(pixels, 0);
        im.steps.assign(d::page_rows, RowBlocks{});
        im.changed.assign(d::page_rows, RowBlocks{});
    } else {
        im.pixels = {};
        im.indices = {};
        im.steps = {};
        im.changed = {};
    }
    im.lut_generation = ~0u;
    im.page = -1;
    im.shown = false;
}

void forget_surface(Image& im) { im.shown = false; }

const std::uint8_t* screen_row(const d::State& s, int y, std::array<std::uint8_t, d::screen_width>& spare)
{
    const std::int64_t start = static_cast<std::int64_t>(s.visible_page) * d::page_stride + s.origin +
                               static_cast<std::int64_t>(y) * d::page_width;
    if (start >= 0 && start + d::screen_width <= d::memory_size)
        return s.memory.data() + start;
    for (int x = 0; x < d::screen_width; ++x) {
        const std::int64_t at = start + x;
        spare[static_cast<std::size_t>(x)] = at >= 0 && at < d::memory_size ? s.memory[static_cast<std::size_t>(at)] : 0;
    }
    return spare.data();
}

RowBlocks differing_blocks(const std::uint8_t* a, const std::uint8_t* b, int first, int last)
{
    RowBlocks blocks;
    for (int i = first; i <= last && i < 64; ++i)
        blocks.low |= static_cast<std::uint64_t>(word_at(a + i * block) != word_at(b + i * block)) << i;
    for (int i = first > 64 ? first : 64; i <= last; ++i)
        blocks.high |= static_cast<std::uint64_t>(word_at(a + i * block) != word_at(b + i * block)) << (i - 64);
    return blocks;
}

namespace {

// Pixels 0..n - 1 doubled into two surface rows. The upper row goes through the cache; the lower
// one, the same pixels again, streams past it straight to memory where it is aligned for that:
// only the window system reads the surface again, and the two paths together move a frame's
// doubled rows faster than the cache alone, whether the surface is still cached or not.
void double_pixels(const std::uint32_t* from, int n, std::uint32_t* out, std::uint32_t* below)
{
    int i = 0;
#if defined(__SSE2__)
    const bool stream = (reinterpret_cast<std::uintptr_t>(below) & 15) == 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i left = _mm_unpacklo_epi32(four, four);
        const __m128i right = _mm_unpackhi_epi32(four, four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), left);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 4), right);
        if (stream) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(below + 2 * i), left);
            _mm_stream_si128(reinterpret_cast<__m128i*>(below + 2 * i + 4), right);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(below + 2 * i), left);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(below + 2 * i + 4), right);
        }
    }
#endif
    for (; i < n; ++i)
        out[2 * i] = out[2 * i + 1] = below[2 * i] = below[2 * i + 1] = from[i];
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same eight pixels at a time, on processors that have AVX2.
__attribute__((target("avx2"))) void double_pixels_avx2(const std::uint32_t* from, int n, std::uint32_t* out,
                                                       std::uint32_t* below)
{
    const __m256i left_half = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i right_half = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    const bool stream = (reinterpret_cast<std::uintptr_t>(below) & 31) == 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        const __m256i left = _mm256_permutevar8x32_epi32(eight, left_half);
        const __m256i right = _mm256_permutevar8x32_epi32(eight, right_half);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), left);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 8), right);
        if (stream) {
            _mm256_stream_si256(reinterpret_cast<__m256i*>(below + 2 * i), left);
            _mm256_stream_si256(reinterpret_cast<__m256i*>(below + 2 * i + 8), right);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(below + 2 * i), left);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(below + 2 * i + 8), right);
        }
    }
    double_pixels(from + i, n - i, out + 2 * i, below + 2 * i);
}
#endif

using Doubler = void (*)(const std::uint32_t*, int, std::uint32_t*, std::uint32_t*);

Doubler pick_doubler()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2"))
        return double_pixels_avx2;
#endif
    return double_pixels;
}

const Doubler doubler = pick_doubler();

} // namespace

void flush_stores()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

void draw_scaled(const std::uint32_t* from, int x0, int x1, std::uint8_t* to, int pitch, int scale)
{
    auto* out = reinterpret_cast<std::uint32_t*>(to) + x0 * scale;
    const int n = x1 - x0;
    from += x0;
    if (scale == 1) {
        std::memcpy(out, from, static_cast<std::size_t>(n) * 4);
        return;
    }
    if (scale == 2) {
        // Both rows straight from the pixels: reading the first row back would cost as much.
        doubler(from, n, out, reinterpret_cast<std::uint32_t*>(to + pitch) + x0 * 2);
        return;
    }
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < scale; ++k)
            out[i * scale + k] = from[i];
    for (int k = 1; k < scale; ++k)
        std::memcpy(to + static_cast<std::ptrdiff_t>(k) * pitch + static_cast<std::ptrdiff_t>(x0) * scale * 4, out,
                    static_cast<std::size_t>(n) * static_cast<std::size_t>(scale) * 4);
}

Rows draw(Image& im, d::State& s, const Target& to, const std::uint32_t* lut, std::uint32_t generation)
{
    const int page = s.visible_page;
    d::DirtyRows& dirty = s.dirty[static_cast<std::size_t>(page)];
    const std::uint8_t* base = s.memory.data() + static_cast<std::size_t>(page) * d::page_stride;
    if (im.lut_generation != generation || im.page != page || dirty.all) {
        rebuild(im, base, lut);
        im.lut_generation = generation;
        im.page = page;
        im.shown = false;
        d::clean_dirty(dirty, false);
    } else {
        convert_written(im, base, dirty, lut);
    }
    const auto line = [&](int y) { return to.pixels + static_cast<std::ptrdiff_t>(y) * to.scale * to.pitch; };
    Rows rows;
    const bool aligned = s.origin >= 0 && s.origin % width == 0 && s.origin / width + d::screen_rows <= d::page_rows;
    if (!aligned) {
        // A window that starts inside a row or runs past the page: every row converted as it goes.
        for (int y = 0; y < d::screen_rows; ++y) {
            convert(screen_row(s, y, im.edge_row), im.edge_pixels.data(), d::screen_width, lut);
            draw_scaled(im.edge_pixels.data(), 0, d::screen_width, line(y), to.pitch, to.scale);
        }
        flush_stores();
        take_written(im, base, dirty);
        im.shown = false;
        return Rows{0, d::screen_rows - 1};
    }
    const int top = s.origin / width;
    for (int y = 0; y < d::screen_rows; ++y) {
        const std::uint32_t* from = im.pixels.data() + static_cast<std::size_t>(top + y) * width;
        if (!im.shown) {
            draw_scaled(from, 0, d::screen_width, line(y), to.pitch, to.scale);
            continue;
        }
        const RowBlocks blocks = row_changes(im, base, dirty, top + y, im.shown_row + y);
        if (empty(blocks))
            continue;
        for_each_run(blocks, [&](int x0, int x1) { draw_scaled(from, x0, x1, line(y), to.pitch, to.scale); });
        rows.first = y < rows.first ? y : rows.first;
        rows.last = y;
    }
    if (!im.shown)
        rows = Rows{0, d::screen_rows - 1};
    flush_stores();
    take_written(im, base, dirty);
    im.shown = true;
    im.shown_row = top;
    return rows;
}

Rows draw_page(PageImage& im, d::State& s, const Target& to, const std::uint32_t* lut, std::uint32_t generation)
{
    const int page = s.visible_page;
    d::DirtyRows& dirty = s.dirty[static_cast<std::size_t>(page)];
    const std::uint8_t* base = s.memory.data() + static_cast<std::size_t>(page) * d::page_stride;
    const auto line = [&](int r) { return to.pixels + static_cast<std::ptrdiff_t>(r) * to.scale * to.pitch; };
    if (im.lut_generation != generation || im.page != page || dirty.all) {
        for (int r = 0; r < d::page_rows; ++r) {
            convert(base + static_cast<std::size_t>(r) * width, im.row.data(), width, lut);
            draw_scaled(im.row.data(), 0, width, line(r), to.pitch, to.scale);
        }
        flush_stores();
        im.lut_generation = generation;
        im.page = page;
        d::clean_dirty(dirty, false);
        return Rows{0, d::page_rows - 1};
    }
    Rows rows{d::page_rows, -1};
    for (int i = 0; i < dirty.count; ++i) {
        const int r = dirty.list[static_cast<std::size_t>(i)];
        const std::size_t at = static_cast<std::size_t>(r);
        const int x0 = dirty.first[at], x1 = dirty.last[at] + 1;
        if (x0 < x1) {
            convert(base + at * width + static_cast<std::size_t>(x0), im.row.data() + x0, x1 - x0, lut);
            draw_scaled(im.row.data(), x0, x1, line(r), to.pitch, to.scale);
            rows.first = r < rows.first ? r : rows.first;
            rows.last = r > rows.last ? r : rows.last;
        }
        dirty.first[at] = d::page_width;
        dirty.last[at] = -1;
    }
    dirty.count = 0;
    flush_stores();
    return rows;
}

void forget_page(PageImage& im) { im.page = -1; }

void draw_screen(const d::State& s, const Target& to, const std::uint32_t* lut)
{
    std::array<std::uint8_t, d::screen_width> spare{};
    std::array<std::uint32_t, d::screen_width> pixels{};
    for (int y = 0; y < d::screen_rows; ++y) {
        convert(screen_row(s, y, spare), pixels.data(), d::screen_width, lut);
        draw_scaled(pixels.data(), 0, d::screen_width, to.pixels + static_cast<std::ptrdiff_t>(y) * to.scale * to.pitch,
                    to.pitch, to.scale);
    }
    flush_stores();
}

} // namespace intro::window_image
