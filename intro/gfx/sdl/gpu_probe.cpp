// Whether a GPU draws here, asked before the display is opened: the streaming texture only pays
// where one does, and a GL stack emulated on the CPU must not load into the intro itself.
#include "intro/gfx/sdl/gpu_probe.hpp"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "intro/gfx/sdl/drivers.hpp"
#include "intro/gfx/sdl/window_state.hpp"
#include "intro/os/child_question.hpp"

namespace intro::sdl {

namespace {

// Whether a renderer draws on a real GPU: not SDL's software renderer, not a GL emulated on
// the CPU.
bool renderer_is_hardware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE))
        return false;
    if (std::strncmp(info.name, "opengl", 6) != 0)
        return true;
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string)
        return true;
    const auto* name = reinterpret_cast<const char*>(get_string(0x1F01));  // GL_RENDERER
    if (!name)
        return true;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, software))
            return false;
    return true;
}

// Whether a hidden window here gets an accelerated renderer that draws on a real GPU.
bool hardware_renderer_here()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || names_invisible_driver(SDL_GetCurrentVideoDriver()))
        return false;
    SDL_Window* window = SDL_CreateWindow("preludix", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          display::screen_width, display::screen_rows, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    return renderer && renderer_is_hardware(renderer);
}

} // namespace

// Whether this display has a GPU behind its accelerated renderer. Asked of a child process: a GL
// stack emulated on the CPU, once loaded, stays with its threads and memory even when its
// renderer is destroyed, so the program itself loads one only to use it. A driver that hangs
// for 5 s counts as no GPU.
bool gpu_renderer_available() { return os::ask_child(hardware_renderer_here, 5000); }

bool may_show_window()
{
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if (wanted && *wanted)
        return !names_invisible_driver(wanted) || std::strchr(wanted, ',') != nullptr;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

} // namespace intro::sdl
