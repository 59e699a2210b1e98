// The background pass that runs inside every kit operation: time count and warnings,
// inactivity, carrier, and the system operator's keys.
#pragma once

#include <cstdint>

#include "door/session/platform/console.hpp"

namespace kit {

struct Kit;

struct LimitsState {
    bool running = false;           // checks armed (after start-up, until an end begins)
    std::int64_t minute_mark_ms = 0; // when time_left is next lowered
    std::int64_t last_key_ms = 0;
    bool warned = false;            // inactivity warning sent for this idle spell
    bool chatting = false;
    std::uint16_t last_timeout = 0; // inactivity_timeout seen at the last pass
};

// Arms the checks at the end of start-up.
void start_limits(Kit& kit);
// One pass: may end the session (never returns then).
void background_pass(Kit& kit);
// Milliseconds until the next check is due (at most 1000).
int next_check_due_ms(const Kit& kit);
// A key arrived from the caller or the local keyboard.
void note_key(Kit& kit);
// A local key: true when it was a system operator's key and has been used up.
bool take_sysop_key(Kit& kit, platform::LocalKey key);

} // namespace kit
