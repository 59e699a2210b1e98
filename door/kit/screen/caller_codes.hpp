// Which bytes sent to the caller are codes and which are CP437 glyphs. A PC terminal acts on a
// few control bytes and shows every other byte as its glyph; an AVATAR terminal acts on two
// more. The encodings for the caller, the local screen and the character conversion at the
// channel all take the answer from here.
#pragma once

#include <cstdint>

#include "platform/terminal_codes.hpp"

namespace kit {

struct Session;

// AVATAR is spoken with this caller: cursor and colour requests go out as AVATAR codes, and ^V
// and ^Y in what the caller is sent (and ^L with its AVATAR meaning) are AVATAR commands. For
// every other caller ^V and ^Y are the glyphs "▬" and "↓", as a PC terminal shows them.
bool caller_speaks_avatar(const Session& s);

// Which bytes a PC terminal acts on (platform/terminal_codes.hpp).
using platform::is_control_byte;

} // namespace kit
