// What a PC terminal does with the bytes it is sent: which are codes it acts on, with and without
// AVATAR, and how many argument bytes an AVATAR ^V command takes. The encodings for the caller,
// the local screen's interpreter and the character conversion at the channel all take the answer
// from here.
#pragma once

#include <cstdint>

namespace kit::platform {

// Whether a byte of the text sent to a terminal is acted on rather than shown: BEL, BS, TAB, LF,
// FF (clear screen), CR and ESC on every PC terminal, ^V (0x16) and ^Y (0x19) too where AVATAR is
// spoken. Every other byte, NUL and the rest of the control range included, is a CP437 glyph.
// The bytes that follow a code as its arguments are not text and not covered here.
bool is_control_byte(std::uint8_t b, bool avatar);

// Argument bytes that follow the code of ^V command `code`; -1 for an unknown code.
int avt_argument_count(std::uint8_t code);

} // namespace kit::platform
