// The run-image reader on arbitrary runs, cursors and widths: it must never write outside
// display memory, and must place pixel i of the runs at column cx + i mod w, row cy - i div w
// of the drawing page (rows 640 bytes apart, so columns past 639 land on the next row).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "intro/gfx/display.hpp"
#include "intro/gfx/gfx.hpp"

namespace d = intro::display;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7)
        return 0;
    auto word = [&](std::size_t at) { return static_cast<std::int16_t>(data[at] | data[at + 1] << 8); };
    const std::int16_t cx = word(0), cy = word(2), width = word(4);
    const int page = data[6] & 1;
    const std::uint8_t* runs = data + 7;
    const std::size_t runs_in_input = (size - 7) / 2;
    const auto run_count = static_cast<std::int16_t>(runs_in_input > 32767 ? 32767 : runs_in_input);

    // One display for every input, in the graphics mode from the first (it is far too large to
    // make anew each time).
    static d::Display& disp = [] () -> d::Display& {
        static d::Display made;
        intro::gfx_set_mode(made, 25);
        return made;
    }();
    intro::gfx_select_drawing_page(disp, static_cast<std::int16_t>(page));
    intro::gfx_clear_page(disp);
    intro::gfx_select_drawing_page(disp, static_cast<std::int16_t>(1 - page));
    intro::gfx_clear_page(disp);
    intro::gfx_select_drawing_page(disp, static_cast<std::int16_t>(page));
    // Colour 0 would be invisible on the cleared memory: mark untouched bytes instead.
    static std::vector<std::uint8_t> expected(d::memory_size);
    std::memset(expected.data(), 0, expected.size());
    std::vector<std::uint8_t> shifted(runs, runs + run_count * 2);
    for (int r = 0; r < run_count; ++r)
        shifted[2 * r] = static_cast<std::uint8_t>(shifted[2 * r] | 1);

    intro::gfx_move_cursor(disp, cx, cy);
    intro::gfx_draw_run_image(disp, shifted.data(), run_count, width);

    if (width > 0) {
        std::int64_t i = 0;
        for (int r = 0; r < run_count; ++r)
            for (int n = 0; n < shifted[2 * r + 1]; ++n, ++i) {
                const std::int64_t at = static_cast<std::int64_t>(page) * d::page_stride +
                                        (cy - i / width) * 640 + cx + i % width;
                if (at >= 0 && at < d::memory_size)
                    expected[static_cast<std::size_t>(at)] = shifted[2 * r];
            }
    }
    if (std::memcmp(expected.data(), disp.state.memory.data(), expected.size()) != 0)
        std::abort();
    return 0;
}
