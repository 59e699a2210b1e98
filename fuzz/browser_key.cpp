// Fuzz target for the browser's key events as PC keys: any KeyboardEvent.code and .key text
// (broken UTF-8 too) and any modifiers. An extended key always has a scan code, F11 is never a
// key, and a printable ASCII character without Ctrl or Alt (on another key than F11) is itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "intro/gfx/web_keys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned modifiers = data[0] & 7u;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = rest.find('\0');
    const std::string_view code = cut == std::string_view::npos ? rest : rest.substr(0, cut);
    const std::string_view key = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    const auto pressed = intro::display::browser_key(code, key, modifiers);
    if (pressed && pressed->character == 0 && pressed->scan == 0)
        std::abort();
    if (pressed && code == "F11")
        std::abort();
    const bool plain = (modifiers & (intro::display::browser_ctrl | intro::display::browser_alt)) == 0;
    if (plain && code != "F11" && key.size() == 1 && key[0] >= 32 && key[0] < 127 &&
        (!pressed || pressed->character != static_cast<std::uint8_t>(key[0])))
        std::abort();
    return 0;
}
