// Placeholder log: entries are dropped.
#include "door/session/log_file.hpp"

#include "door/session/kit_state.hpp"

namespace kit {

bool log_entry(Kit&, std::string_view) { return true; }
void log_event(Kit&, std::string_view) {}
void log_close(Kit&, EndReason) {}

} // namespace kit
