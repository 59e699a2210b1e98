// Steady and wall time for the kit, replaceable by tests so that limits run in milliseconds.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <poll.h>

namespace kit::platform {

struct Clock {
    std::function<std::int64_t()> steady_ms;          // monotonic milliseconds
    std::function<std::int64_t()> wall_seconds;       // seconds since 1970
    std::function<std::tm(std::int64_t)> local_time; // wall seconds broken down in local time
    // Waits for input on the descriptors for at most timeout_ms (as ::poll). A test clock
    // advances its own time here instead of sleeping.
    std::function<int(pollfd*, nfds_t, int)> wait;
};

Clock system_clock();

} // namespace kit::platform
