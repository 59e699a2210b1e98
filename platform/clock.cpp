// The real clock: steady_clock, time(), localtime_r and poll().
#include "platform/clock.hpp"

#include <chrono>

namespace kit::platform {

Clock system_clock()
{
    Clock c;
    c.steady_ms = [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
    c.wall_seconds = [] { return static_cast<std::int64_t>(::time(nullptr)); };
    c.local_time = [](std::int64_t t) {
        std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        ::localtime_r(&tt, &tm);
        return tm;
    };
    c.wait = [](pollfd* fds, nfds_t n, int timeout_ms) { return ::poll(fds, n, timeout_ms); };
    return c;
}

} // namespace kit::platform
