// SDL's video drivers by name.
#pragma once


namespace intro::sdl {

// Whether a comma-separated list of driver names names `driver`.
bool names_driver(const char* list, const char* driver);

// Whether a driver name, or a list of them, names a driver whose windows nobody sees and whose
// keyboard nobody presses (offscreen, dummy).
bool names_invisible_driver(const char* list);

} // namespace intro::sdl
