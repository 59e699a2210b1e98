// The background pass that runs inside every kit operation: time count and warnings,
// inactivity, carrier. Its state is in state/limits_state.hpp; the system operator's keys are
// sysop_keys.hpp.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

struct Kit;
struct LimitsState;

// The fixed texts the caller is sent.
inline constexpr const char* time_warning_text =
    "\n\rWARNING: You only have %d minute(s) remaining for this session.\n\r\n\r";
inline constexpr const char* time_used_up_text =
    "\n\rSorry, you have used up of your time for this session.\n\r\n\r";
inline constexpr const char* inactivity_end_text =
    "\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r";
// The inactivity warning, `seconds` before the timeout.
std::string inactivity_warning_text(int seconds);

// Arms the checks at the end of start-up.
void start_limits(Kit& kit);
// Disarms them: an end is under way.
void stop_limits(LimitsState& limits);
// The minute count stands still from now (a chat) until released; then a whole minute starts.
void hold_minutes(LimitsState& limits);
void release_minutes(Kit& kit);
// The door was away from began_ms until now (the system operator's shell): none of that time
// counts against the caller, neither in the minute count nor as inactivity.
void limits_time_away(Kit& kit, std::int64_t began_ms);
// One pass: may end the session (never returns then).
void background_pass(Kit& kit);
// Milliseconds until the next check is due (at most 1000).
int next_check_due_ms(const Kit& kit);
// A key arrived from the caller or the local keyboard.
void note_key(Kit& kit);

} // namespace kit
