// The texts the intro prints when it ends, natively and on the board's web page alike.
#pragma once

#include <string_view>

namespace intro::closing_text {

constexpr std::string_view fallback = "Keine SVGA-Karte gefunden! Sorry!";
// 75 characters: printed after a carriage return, so that it starts at the line's left edge.
constexpr std::string_view line_1 =
    " Preludix (c) 2026 by M. Krause # Call the Zanibus Box, open day and night:";
// 79 characters: one full 80-column line with the cursor still on it.
constexpr std::string_view line_2 =
    " Line 1: +49 30 23125 101 # Line 2: +49 30 23125 102 # Line 3: +49 30 23125 103";

static_assert(line_1.size() == 75);
static_assert(line_2.size() == 79);

}  // namespace intro::closing_text
