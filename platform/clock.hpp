// Steady and wall time for the kit, and its one wait, replaceable by tests so that limits run
// in milliseconds.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "platform/wait.hpp"

namespace kit::platform {

struct Clock {
    std::function<std::int64_t()> steady_ms;          // monotonic milliseconds
    std::function<std::int64_t()> wall_seconds;       // seconds since 1970
    std::function<std::tm(std::int64_t)> local_time; // wall seconds broken down in local time
    // Waits on the sources until one is ready or the steady clock reaches deadline_ms (a
    // deadline already passed only looks). A test clock moves its own time on here instead
    // of sleeping.
    std::function<WaitReady(const WaitSources&, std::int64_t deadline_ms)> wait;
};

Clock system_clock();

} // namespace kit::platform
