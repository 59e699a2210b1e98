// Which bytes sent to the caller are codes and which are CP437 glyphs. A PC terminal acts on a
// few control bytes and shows every other byte as its glyph; an AVATAR terminal acts on two
// more. The encodings for the caller, the local screen and the character conversion at the
// channel all take the answer from here.
#pragma once

#include <cstdint>

namespace kit {

struct Session;

// AVATAR is spoken with this caller: cursor and colour requests go out as AVATAR codes, and ^V
// and ^Y in what the caller is sent (and ^L with its AVATAR meaning) are AVATAR commands. For
// every other caller ^V and ^Y are the glyphs "▬" and "↓", as a PC terminal shows them.
bool caller_speaks_avatar(const Session& s);

// Whether a byte of the text sent to a terminal is acted on rather than shown: BEL, BS, TAB, LF,
// FF (clear screen), CR and ESC on every PC terminal, ^V (0x16) and ^Y (0x19) too where AVATAR is
// spoken. Every other byte, NUL and the rest of the control range included, is a CP437 glyph.
// The bytes that follow a code as its arguments are not text and not covered here.
bool is_control_byte(std::uint8_t b, bool avatar);

} // namespace kit
