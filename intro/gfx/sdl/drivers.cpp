// SDL's video drivers by name, as SDL_VIDEODRIVER lists them.
#include "intro/gfx/sdl/drivers.hpp"

#include <SDL.h>

#include <cstring>

namespace intro::sdl {

bool names_driver(const char* list, const char* driver)
{
    const std::size_t length = std::strlen(driver);
    for (const char* at = list; *at;) {
        const char* end = std::strchr(at, ',');
        const std::size_t n = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
        if (n == length && SDL_strncasecmp(at, driver, n) == 0)
            return true;
        if (!end)
            break;
        at = end + 1;
    }
    return false;
}

bool names_invisible_driver(const char* list)
{
    return list && (names_driver(list, "offscreen") || names_driver(list, "dummy"));
}

} // namespace intro::sdl
