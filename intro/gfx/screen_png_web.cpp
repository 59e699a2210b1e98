// In the browser there are no files to save pictures into: the page reads its canvas instead.
#include "intro/gfx/display_state.hpp"

namespace intro::display {

std::string save_screen_png(const State&, const std::string& path) { return path + ": pictures are not saved in the browser"; }

} // namespace intro::display
