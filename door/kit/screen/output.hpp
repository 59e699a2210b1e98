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

// The caller's colour is no longer known (the local screen or a file changed it behind the
// door's back): the next colour request sends everything.
inline void output_forget_colour(OutputState& out) { out.attr_known = false; }

// The attribute for a foreground 0-15 and a background 0-7 (out-of-range bits masked off).
std::uint8_t make_attr(int foreground, int background);

// Cursor to a 1-based position: AVATAR ^V^H row col, ANSI ESC[row;colH, nothing for a plain
// terminal or a row or column below 1.
std::string encode_cursor(const Session& s, int row, int column);
// Colour: AVATAR ^V^A attr; ANSI SGR with only what changed since the last colour sent (a reset
// first when bright or blink must go off); nothing for a plain terminal.
std::string encode_colour(const Session& s, OutputState& out, std::uint8_t attr);
// Text to show: every backquoted colour description replaced by the colour it names (or by
// nothing on a plain terminal); the rest passed through unchanged.
std::string encode_text(const Session& s, OutputState& out, std::string_view text);

// The clear for an ANSI or AVATAR caller: xterm, PuTTY and web terminals take FF as a line feed
// and leave the cursor where it was on ESC[2J, so both go, the erase first.
inline constexpr std::string_view ansi_clear = "\x1b[2J\x1b[H";
// Bytes for the caller with every clear that an ANSI or AVATAR caller is sent (an FF that stands
// as a code, not as an argument of an AVATAR command while `avatar` says they are read) made
// ansi_clear; unchanged for a caller without either.
std::string encode_clears(const Session& s, std::string_view bytes, bool avatar);

} // namespace kit
