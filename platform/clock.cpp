// The real clock: steady_clock, time(), localtime_r, and the wait of wait.hpp.
#include "platform/clock.hpp"

#include <algorithm>
#include <chrono>

namespace kit::platform {

namespace {

// Counts from an arbitrary start, so deadlines for wait must come from this clock, not from
// wall_seconds.
std::int64_t steady_now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

Clock system_clock()
{
    Clock c;
    c.steady_ms = steady_now;
    c.wall_seconds = [] { return static_cast<std::int64_t>(::time(nullptr)); };
    c.local_time = [](std::int64_t t) {
        std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        ::localtime_r(&tt, &tm);
        return tm;
    };
    c.wait = [](const WaitSources& sources, std::int64_t deadline_ms) {
        // A deadline 500 ms past gives 0, which only looks; a far one is cut to 86,400,000 ms,
        // which fits the int below, so a wait can end before its deadline.
        const std::int64_t left = std::clamp<std::int64_t>(deadline_ms - steady_now(), 0, 24 * 3'600'000);
        return wait_for_sources(sources, static_cast<int>(left));
    };
    return c;
}

} // namespace kit::platform
