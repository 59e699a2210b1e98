// The background pass that runs inside every kit operation: time count and warnings,
// inactivity, carrier, and the system operator's keys (with the chat and the shell).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "door/kit/session/chat.hpp"
#include "platform/console.hpp"

namespace kit {

struct Kit;

struct LimitsState {
    bool running = false;            // checks armed (after start-up, until an end begins)
    std::int64_t minute_mark_ms = 0; // when time_left is next lowered
    std::int64_t last_key_ms = 0;
    bool warned = false;             // inactivity warning sent for this idle spell
    bool minutes_held = false;       // the minute count stands still (a chat)
    std::uint16_t last_timeout = 0;  // inactivity_timeout seen at the last pass
};

// The fixed texts the caller is sent.
inline constexpr const char* time_warning_text =
    "\n\rWARNING: You only have %d minute(s) remaining for this session.\n\r\n\r";
inline constexpr const char* time_used_up_text =
    "\n\rSorry, you have used up of your time for this session.\n\r\n\r";
inline constexpr const char* inactivity_end_text =
    "\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r";
inline constexpr const char* inactivity_warning_text =
    "\n\rWARNING: Inactivity timeout in 10 seconds, press a key now to remain online.\n\r\n\r";
inline constexpr const char* shell_before_text = "\n\rPlease wait a moment...\n\r";
inline constexpr const char* shell_after_text = "\n\r...Thanks for waiting\n\r\n\r";
// On the local screen only, when no shell program could be started.
inline constexpr const char* shell_failed_text =
    "\n\rNo shell could be started (COMSPEC, SHELL, /bin/sh).\n\r";

// Arms the checks at the end of start-up.
void start_limits(Kit& kit);
// Disarms them: an end is under way.
void stop_limits(Kit& kit);
// The minute count stands still from now (a chat) until released; then a whole minute starts.
void hold_minutes(Kit& kit);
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
// A local key: true when it was a system operator's key and has been used up. While a chat
// runs, every local key belongs to it.
bool take_sysop_key(Kit& kit, platform::LocalKey key);

// ---- the system operator's shell (the chat is in chat.hpp) ----
// Alt+J: the system operator's shell on the local console.
void run_shell(Kit& kit);
// Alt+J with the programs given, tried in order; run_shell gives shell_programs().
void run_shell_with(Kit& kit, const std::vector<std::string>& programs);
// The shell programs, tried in this order until one starts: COMSPEC, SHELL, /bin/sh (those set).
std::vector<std::string> shell_programs();

} // namespace kit
