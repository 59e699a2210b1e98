// Fuzz target: the exit-information record of any size; an unchanged session writes nothing
// into it, and a changed one writes only within the bytes the form writes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "door/kit/drop/exitinfo.hpp"
#include "door/kit/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto form = kit::exitinfo_form(size);
    if (!form)
        return 0;
    std::vector<std::uint8_t> bytes(data, data + kit::exitinfo_read_size(*form, size));
    kit::ExitinfoFields fields;
    kit::Session s;
    if (!kit::read_exitinfo(bytes, fields, s))
        std::abort();
    std::vector<std::uint8_t> image(data, data + size);
    kit::write_exitinfo(fields, s, image);
    if (image != std::vector<std::uint8_t>(data, data + size))
        std::abort();
    s.security_level = static_cast<std::uint16_t>(s.security_level + 1);
    s.time_used_adjust = -7;
    s.avatar_enabled = !s.avatar_enabled;
    s.rip_enabled = !s.rip_enabled;
    s.user_alias = "FUZZ";
    s.status_page = 8;
    s.screen_length = 99;
    kit::write_exitinfo(fields, s, image);
    const std::size_t limit = kit::exitinfo_write_size(fields.form, fields.bytes_read);
    for (std::size_t i = limit; i < size; ++i)
        if (image[i] != data[i])
            std::abort();
    return 0;
}
