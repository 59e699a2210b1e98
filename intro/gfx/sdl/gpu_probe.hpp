// Whether a GPU draws here.
#pragma once


namespace intro::sdl {

// Whether the video driver SDL will pick may show a window, so that asking about a GPU is worth it.
bool may_show_window();

// Whether this display has a GPU behind its accelerated renderer, asked of a child process.
bool gpu_renderer_available();

} // namespace intro::sdl
