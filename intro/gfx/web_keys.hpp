// A key pressed in a browser page, as the keyboard buffer takes it: the page's key events name
// the key's place (KeyboardEvent.code, "KeyA") and what it types in the visitor's layout
// (KeyboardEvent.key, "a", "ä", "Enter", "ArrowLeft").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "intro/gfx/display_state.hpp"

namespace intro::display {

enum : unsigned { browser_ctrl = 1, browser_alt = 2, browser_alt_graph = 4 };

// The PC scan code of a key's place; 0 for places the table leaves out.
std::uint8_t browser_scan(std::string_view code);

// The key for the buffer, or nothing for keys that are no key of the PC keyboard's buffer (Shift
// or Ctrl alone, dead keys, F11, which the browser keeps for its full screen). A character in the
// visitor's layout comes in CP437; Ctrl with a letter is the control character, the left Alt
// with a key an extended key; arrows and function keys have no character code.
std::optional<Key> browser_key(std::string_view code, std::string_view key, unsigned modifiers);

} // namespace intro::display
