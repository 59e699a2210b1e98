// The door kit's operations as the door calls them. Everything the door uses of the kit is here.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/kit/session.hpp"

namespace kit {

// The program's one session record (settings before kit_start, values after).
Session& session();

void kit_start();
void kit_detect_terminal();
void kit_select_status_line(int page);
// One log entry (the first opens the log). Called before kit_start, it runs kit_start first.
bool kit_log(std::string_view text);
bool kit_send_screen_file(std::string_view base_name);
void kit_set_cursor(int row, int column);
void kit_set_colour(int foreground, int background);
void kit_print(std::string_view text);
int kit_wait_key();
void kit_discard_input();
// kit_wait_key with a limit: the key, or -1 when none came within timeout_ms.
int kit_wait_key_for(int timeout_ms);
void kit_exit(int errorlevel, bool hang_up);

} // namespace kit
