// The timer slack of the process, asked of the kernel.
#include "intro/os/clock.hpp"

#include <sys/prctl.h>

namespace intro::os {

void ask_for_fine_timer_slack() { prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL); }

} // namespace intro::os
