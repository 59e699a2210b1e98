// The background checks' state: whether they are armed, the minute count's mark, and the
// inactivity spell.
#pragma once

#include <cstdint>

namespace kit {

struct LimitsState {
    bool running = false;            // checks armed (after start-up, until an end begins)
    std::int64_t minute_mark_ms = 0; // when time_left is next lowered
    std::int64_t last_key_ms = 0;
    bool warned = false;             // inactivity warning sent for this idle spell
    bool minutes_held = false;       // the minute count stands still (a chat)
    std::uint16_t last_timeout = 0;  // inactivity_timeout seen at the last pass
};

} // namespace kit
