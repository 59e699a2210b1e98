// Absolute sleeps on CLOCK_MONOTONIC, which is steady_clock's clock on Linux.
#include "intro/os/clock.hpp"

#include <cerrno>
#include <time.h>

namespace intro::os {

void sleep_until_monotonic(std::chrono::nanoseconds when)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(when.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(when.count() % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace intro::os
