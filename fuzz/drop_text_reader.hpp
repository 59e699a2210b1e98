// The body shared by the fuzz targets of the text drop-file readers: read the bytes, and when
// they are accepted, the write-back text of a session that changed nothing must be the bytes
// read, and that of a session that used minutes must be accepted again as the same format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/kit/drop/drop_formats.hpp"

namespace drop_fuzz {

using Reader = bool (*)(std::string_view, kit::Session&, kit::DropFileMemory&);

inline int run(Reader reader, const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    kit::Session s;
    kit::DropFileMemory m;
    if (!reader(text, s, m))
        return 0;
    if (auto written = kit::drop::render_drop_file(s, m)) {
        kit::Session again;
        kit::DropFileMemory again_memory;
        if (!reader(*written, again, again_memory) || again.drop_file_type != s.drop_file_type)
            std::abort();
        // Nothing changed: every byte as read.
        if (*written != text)
            std::abort();
    }
    // A session that used minutes: the numbers written in the lines' own forms read again.
    s.time_left = static_cast<std::int16_t>(s.time_left > 0 ? s.time_left - 1 : 7);
    if (auto written = kit::drop::render_drop_file(s, m)) {
        kit::Session again;
        kit::DropFileMemory again_memory;
        if (!reader(*written, again, again_memory) || again.drop_file_type != s.drop_file_type)
            std::abort();
    }
    return 0;
}

} // namespace drop_fuzz
