// The presenter: shows the emulated display in a window. Only its implementation knows SDL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "intro/gfx/display.hpp"

namespace intro::presenter {

// Starts the video subsystem; true only on a display a person can see (or on the offscreen or
// dummy driver when SDL_VIDEODRIVER names it) where a window can be opened. Only the automatic
// choice looks for a GPU. Until shutdown() the libraries' own messages on standard error are
// dropped.
bool detect(display::PresenterChoice choice);

// Opens the window, drawn the way `choice` says; false if that fails. Needs a successful detect().
bool open(display::PresenterChoice choice);

// Brings the window's pixels up to date from the visible page (only what changed) and, when
// rendering is on, draws them. Takes the window's events first.
void present(display::State& state, bool render);

// Takes the window's events: keys go into the keyboard buffer (a character as the keyboard's
// layout types it, in CP437), closing the window, a quit and a display that went away count as
// ESC; F11 switches between the window and full screen.
void pump(display::State& state);

// Draws the last presented picture again and reads it back from the window, one pixel of each
// scaled block, as 0xRRGGBB into 640 x 480 values. False without a window.
bool read_screen(std::uint32_t* pixels);

// The whole window as the window system shows it (the image shared with an X server read back
// from the server, else the window surface or the renderer's output), borders included, as
// 0xRRGGBB values. False without a window.
bool read_window(std::vector<std::uint32_t>& pixels, int& width, int& height);

// Returns once the window system has taken the last frame's pixels (benchmarks: the frames that
// follow then cost what they cost at the real pace, without waiting for the last one).
void wait_for_window();

// Driver, window size and how the picture reaches the window, for benchmarks.
std::string describe();

// Resizes the window (tests: tiny and odd sizes).
void set_window_size(int width, int height);

// Whether the window covers the screen.
bool full_screen();

// For tests: events put into SDL's queue as the window system delivers them, for pump() to take.
// Names are SDL's key names ("Keypad *", "F11", "A"; the key name may be a character, "ä");
// an empty key name takes the key code that the current keymap gives the scancode.
enum : unsigned { mod_shift = 1, mod_ctrl = 2, mod_alt = 4, mod_alt_gr = 8 };
bool push_key(std::string_view scancode_name, std::string_view key_name, unsigned modifiers);
bool push_text(std::string_view utf8);
bool push_window_close();
bool push_quit();

// Closes the window and stops the video subsystem.
void shutdown();

} // namespace intro::presenter
