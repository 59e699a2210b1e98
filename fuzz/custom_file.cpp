// libFuzzer target: a custom door-information file of any bytes, read through a definition
// taken from the input's first bytes (a count, then one byte per CustomFileLine type).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "door/kit/config/custom_file.hpp"
#include "door/kit/kit_state.hpp"

namespace {

constexpr std::string_view types[] = {
    "Ignore", "ComPort", "FossilPort", "ModemBPS", "LocalMode", "UserName", "UserFirstName",
    "UserLastName", "Alias", "HoursLeft", "MinutesLeft", "SecondsLeft", "ANSI", "AVATAR",
    "PagePausing", "ScreenLength", "ScreenClearing", "Security", "City", "Node", "SysopName",
    "SysopFirstName", "SysopLastName", "SystemName", "RIP", "bogus",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::size_t lines = data[0] % 40;
    if (size < 1 + lines)
        return 0;
    const std::uint8_t* definition = data + 1;
    const std::uint8_t* content = data + 1 + lines;
    std::size_t content_size = size - 1 - lines;

    kit::Kit kit;
    kit::CustomFile custom;
    std::FILE* f = content_size != 0
        ? ::fmemopen(const_cast<std::uint8_t*>(content), content_size, "rb")
        : std::tmpfile();
    if (!f)
        return 0;
    kit::begin_custom_file(kit.session, custom, f);
    for (std::size_t i = 0; i < lines; ++i)
        kit::read_custom_file_line(kit.session, kit.config, custom, types[definition[i] % std::size(types)]);
    const kit::Session& s = kit.session;
    if (s.user_name.size() > kit::user_name_max || s.user_alias.size() > kit::user_name_max ||
        s.sysop_name.size() > kit::sysop_name_max || s.system_name.size() > kit::system_name_max ||
        s.location.size() > kit::location_max || s.time_left < 0)
        std::abort();
    return 0;
}
