// Placeholder pictures of the right sizes (one colour each) and a grey palette, until the artwork
// is drawn.
#include "intro/assets/assets.hpp"

#include "intro/gfx/gfx.hpp"

namespace intro {

namespace {
// 640 x 46 in runs of at most 255: 29,440 pixels.
constexpr std::uint8_t strip_runs[] = {
#define R3 20, 255, 20, 255, 20, 130
    R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3,
    R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3, R3,
#undef R3
};
// One colour over w*h pixels needs ceil(w*h/255) runs; a single repeated run table serves all.
constexpr std::uint8_t block_runs[] = {
#define B 100, 255
#define B10 B, B, B, B, B, B, B, B, B, B
    B10, B10, B10, B10, B10, B10, B10, B10, B10, B10, B10,
#undef B10
#undef B
};
} // namespace

const RunImage strip_light_top{strip_runs, 138, 640, 46};
const RunImage strip_light_bottom{strip_runs, 138, 640, 46};
const RunImage board_logo{block_runs, 100, 255, 100};
const RunImage lines_panel{block_runs, 48, 255, 48};
const RunImage credit_banner{block_runs, 21, 255, 21};

const std::array<PaletteEntry, 256> intro_palette = [] {
    std::array<PaletteEntry, 256> p{};
    for (int i = 0; i < 256; ++i)
        p[i] = PaletteEntry{static_cast<std::int16_t>(i / 4), static_cast<std::int16_t>(i / 4),
                            static_cast<std::int16_t>(i / 4)};
    return p;
}();

void load_palette(int first, int last)
{
    for (int i = first; i <= last; ++i)
        gfx_set_palette_entry(static_cast<std::int16_t>(i), intro_palette[i].red,
                              intro_palette[i].green, intro_palette[i].blue);
}

} // namespace intro
