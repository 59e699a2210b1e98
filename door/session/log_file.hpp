// The per-node log: opened at the first entry, a header per session, time-stamped entries, and
// the closing entry chosen by how the session ended.
#pragma once

#include <cstdio>
#include <string_view>

namespace kit {

struct Kit;
enum class EndReason;

struct LogState {
    std::FILE* stream = nullptr; // open from the first entry to the session end
    bool hooks_armed = false;    // event and closing entries go through
};

// One entry; opens the log first when needed. True when written or logging is disabled.
bool log_entry(Kit& kit, std::string_view text);
// An event entry of the kit (shell, chat): written only while the log is open.
void log_event(Kit& kit, std::string_view text);
// The closing entry for the end reason, then the file closed.
void log_close(Kit& kit, EndReason reason);

} // namespace kit
