// Placeholder encoders.
#include "door/session/output.hpp"

namespace kit {

std::string encode_cursor(const Session&, int, int) { return {}; }
std::string encode_colour(const Session&, OutputState&, std::uint8_t) { return {}; }

} // namespace kit
