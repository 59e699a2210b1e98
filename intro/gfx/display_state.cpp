// The display's memory and registers: the rows to convert, the keyboard buffer, and a pixel of
// the screen as the registers colour it.
#include "intro/gfx/display_state.hpp"

namespace intro::display {

void clean_dirty(DirtyRows& d, bool all)
{
    d.first.fill(page_width);
    d.last.fill(-1);
    d.count = 0;
    d.all = all;
}

bool queue_key(State& s, std::uint8_t character, std::uint8_t scan)
{
    if (s.key_count == key_buffer_size)
        return false;
    s.keys[(s.key_head + s.key_count) % key_buffer_size] = Key{character, scan};
    ++s.key_count;
    return true;
}

std::uint32_t screen_rgb(const State& s, int x, int y)
{
    if (s.mode != Mode::graphics || x < 0 || x >= screen_width || y < 0 || y >= screen_rows)
        return 0;
    const std::int64_t at = static_cast<std::int64_t>(s.visible_page) * page_stride + s.origin +
                            static_cast<std::int64_t>(y) * page_width + x;
    const std::uint8_t index = at >= 0 && at < memory_size ? s.memory[static_cast<std::size_t>(at)] : 0;
    const Rgb6 c = s.palette[index];
    return static_cast<std::uint32_t>(expand6(c.red)) << 16 | static_cast<std::uint32_t>(expand6(c.green)) << 8 |
           expand6(c.blue);
}

} // namespace intro::display
