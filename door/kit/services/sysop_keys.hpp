// The system operator's keys at the local keyboard (Alt+H, Alt+L, Alt+D, Alt+J, Alt+C, Alt+K,
// the Up and Down arrows, F1 to F9).
#pragma once

#include "platform/console.hpp"

namespace kit {

struct Kit;

// A local key: true when it was a system operator's key and has been used up. While a chat
// runs, every local key belongs to it.
bool take_sysop_key(Kit& kit, platform::LocalKey key);

} // namespace kit
