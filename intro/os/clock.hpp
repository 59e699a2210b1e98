// The system's monotonic clock, for the display's virtual retrace.
#pragma once

#include <chrono>

namespace intro::os {

// Asks the kernel to end timed sleeps within 1 us of their time rather than its default 50 us.
void ask_for_fine_timer_slack();

// Sleeps until the monotonic clock (std::chrono::steady_clock's) reaches `when`; an absolute
// sleep does not drift, and a signal does not cut it short.
void sleep_until_monotonic(std::chrono::nanoseconds when);

} // namespace intro::os
