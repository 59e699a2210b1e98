// The per-node log: opened at the first entry, a header per session, time-stamped entries, and
// the closing entry chosen by how the session ended.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/fd.hpp"

namespace kit {

struct Kit;
enum class EndReason;

struct LogState {
    platform::Fd fd;          // open from the first entry to the session end
    bool hooks_armed = false; // event and closing entries go through
};

// One entry; opens the log first when needed. True when written or logging is disabled.
bool log_entry(Kit& kit, std::string_view text);
// An event entry of the kit (shell, chat): written only while the log is open.
void log_event(Kit& kit, std::string_view text);
// The closing entry for the end reason, then the file closed.
void log_close(Kit& kit, EndReason reason);
// True while the log stream is open.
bool log_is_open(const Kit& kit);

// The closing entry's text for an end reason.
std::string_view closing_entry_text(EndReason reason);
// The header line (with the empty line before it) and an entry line, CR LF ended, for a local
// time. Control characters in the texts come out as "?", so that no text can forge a line.
std::string log_header_line(const std::tm& local, std::string_view program_name);
std::string log_entry_line(const std::tm& local, std::string_view text);

} // namespace kit
