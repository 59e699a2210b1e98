// The per-node log: opened at the first entry, a header per session, time-stamped entries, and
// the closing entry chosen by how the session ended. Its state is in state/log_state.hpp.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "door/kit/state/session_end.hpp"

namespace kit {

struct Kit;
struct LogState;

// One entry; opens the log first when needed. True when written or logging is disabled.
bool log_entry(Kit& kit, std::string_view text);
// An event entry of the kit (shell, chat): written only while the log is open.
void log_event(Kit& kit, std::string_view text);
// The closing entry for the end reason, then the file closed.
void log_close(Kit& kit, EndReason reason);
// True while the log stream is open.
bool log_is_open(const LogState& log);
// When an entry of the session could not be written: one line on standard error that says so
// (once the console is closed), the flag cleared.
void log_report_lost_entries(Kit& kit);

// The closing entry's text for an end reason.
std::string_view closing_entry_text(EndReason reason);
// A CP437 text as the log holds it, in UTF-8 as Linux tools read it: control characters as their
// pictures (ESC as U+241B, CR as U+240D), so that no text can forge a line or act on a terminal
// that shows the log, and 0x80 to 0xFF as the CP437 characters they are, never as C1 controls.
std::string log_text(std::string_view cp437);
// The header line (with the empty line before it) and an entry line, CR LF ended, for a local
// time, their texts as log_text gives them.
std::string log_header_line(const std::tm& local, std::string_view program_name);
std::string log_entry_line(const std::tm& local, std::string_view text);

} // namespace kit
