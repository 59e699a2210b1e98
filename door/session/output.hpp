// Bytes for the caller: cursor and colour requests encoded for ANSI, AVATAR or plain terminals,
// and the in-line colour codes between backquotes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

struct Session;

struct OutputState {
    std::uint8_t attr = 0x07;  // the caller's current attribute as last sent
    bool attr_known = false;   // nothing sent yet: the next colour request sends everything
    bool inline_colours = true; // backquote colour codes switched on
};

std::string encode_cursor(const Session& s, int row, int column);
std::string encode_colour(const Session& s, OutputState& out, std::uint8_t attr);

} // namespace kit
