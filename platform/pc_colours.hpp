// The PC text attribute's colours as ANSI terminals number them: the one table of the eight
// colours in both orders and the SGR parameters for them, shared by the bytes encoded for the
// caller, the local screen's interpreter of what is sent and the local console (ncurses numbers
// its colours as ANSI does).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kit::colours {

// Attribute bits beside the two colours.
inline constexpr std::uint8_t bright = 0x08;  // intensity of the foreground
inline constexpr std::uint8_t blink = 0x80;

constexpr int foreground(std::uint8_t attr) { return attr & 0x07; }  // without intensity
constexpr int background(std::uint8_t attr) { return (attr >> 4) & 0x07; }

// SGR parameters for the attribute's parts.
inline constexpr int sgr_reset = 0;        // grey on black, neither bright nor blinking
inline constexpr int sgr_bold = 1;         // bright
inline constexpr int sgr_blink = 5;
inline constexpr int sgr_foreground = 30;  // + ANSI colour number
inline constexpr int sgr_background = 40;  // + ANSI colour number

// The PC orders its colours black, blue, green, cyan, red, magenta, brown, grey; ANSI black, red,
// green, yellow, blue, magenta, cyan, white. The two differ in which of bits 0 and 2 is red, so
// one table turns either into the other.
inline constexpr std::array<std::uint8_t, 8> other_order = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int ansi_of_pc(int pc) { return other_order[static_cast<std::size_t>(pc & 7)]; }
constexpr int pc_of_ansi(int ansi) { return other_order[static_cast<std::size_t>(ansi & 7)]; }

static_assert(ansi_of_pc(1) == 4 && pc_of_ansi(1) == 4 && ansi_of_pc(6) == 3 && pc_of_ansi(3) == 6,
              "PC blue is ANSI 4, PC brown is ANSI yellow");

} // namespace kit::colours
