// The session's start-up as the kit's own steps: the set-up that kit_start runs, one step after
// another, with the configuration and drop-file readers; the terminal's detection and the
// caller's character set (kit_detect_terminal); the local name prompt; opening the caller's
// channel; and the end of a start-up that cannot go on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

struct Kit;
struct LocalScreen;

// The session set-up, one step after another: the configuration, the node, the drop file or the
// local set-up, the screen, the channel and the console, the checks armed.
void set_up_session(Kit& kit);
// A fatal start-up condition: "%s: %s\n" on the local console, exit code 0.
[[noreturn]] void fatal_start_up(Kit& kit, std::string_view message);
// The local name prompt of a local session.
void local_name_prompt(Kit& kit);
// The name prompt's box (the program's name in its border), texts and field drawn into the local
// screen model.
void draw_name_prompt(LocalScreen& screen, std::string_view title, const std::string& field);
// One key of the name prompt applied to its field (first_key cleared); true when Enter came.
bool name_prompt_key(std::string& field, bool& first_key, std::uint8_t key);
// Opens the caller channel; ends the program with the matching message when it cannot.
void open_caller_channel(Kit& kit);
// Terminal detection on a given Kit (see kit_detect_terminal).
void detect_terminal(Kit& kit);
// The caller's character set after the ANSI query: as CallerCharset says, or with Auto found
// out by a probe when the terminal takes ANSI. Sets the channel's conversion.
void settle_caller_charset(Kit& kit);

} // namespace kit
