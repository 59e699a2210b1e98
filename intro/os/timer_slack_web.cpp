// The browser has no timer slack to set: the request does nothing.
#include "intro/os/clock.hpp"

namespace intro::os {

void ask_for_fine_timer_slack() {}

} // namespace intro::os
