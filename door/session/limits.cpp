// Placeholder background pass: the carrier check only.
#include "door/session/limits.hpp"

#include "door/session/kit_state.hpp"

namespace kit {

void start_limits(Kit& kit) { kit.limits.running = true; }

void background_pass(Kit& kit)
{
    if (!kit.limits.running)
        return;
    if (kit.session.line_speed != 0 && !platform::channel_carrier(kit.channel)) {
        kit.limits.running = false;
        end_session(kit, EndReason::carrier_lost);
    }
}

int next_check_due_ms(const Kit&) { return 1000; }
void note_key(Kit&) {}
bool take_sysop_key(Kit&, platform::LocalKey) { return false; }

} // namespace kit
