// The joke browsing loop: background screen, footers, a random joke page by page, the end prompt.
#pragma once

#include <string_view>

namespace door {

inline constexpr const char* program_title = "ZANIBUSS! V1.00";
inline constexpr const char* screen_base_name = "ZANIBUS!";
inline constexpr const char* page_pause_text = "[RETURN]";
inline constexpr const char* end_prompt_text = "Noch einen = [RETURN], Ende = [ESC]";
inline constexpr const char* joke_shown_entry = "Joke shown";

// The two footer lines, each at most 79 characters, framed by 0xFE.
extern const char footer_line_1[80];
extern const char footer_line_2[80];

// Writes the text at the given row, centred: column (80 - length) / 2 + 1. Sets no colour.
void print_centred(int row, std::string_view text);

// Shows jokes until the caller presses ESC at the end prompt. False when the joke files cannot
// be used; the message has then been shown to the caller and locally, and logged.
bool run_joke_loop();

} // namespace door
