// The background pass: noted signals, carrier, the minute count with its warnings, keyboard
// inactivity.
#include "door/kit/services/limits.hpp"

#include <algorithm>
#include <cstdio>

#include "door/kit/kit_state.hpp"
#include "door/kit/screen/status_line.hpp"
#include "door/kit/services/send.hpp"
#include "door/kit/services/shutdown.hpp"
#include "door/kit/services/signals.hpp"

namespace kit {

namespace {

constexpr std::int64_t minute_ms = 60'000;

// Lowers time_left by each whole minute passed since the mark; the count stands still in a chat.
void count_minutes(Kit& kit, std::int64_t now)
{
    LimitsState& lim = kit.limits;
    Session& s = kit.session;
    if (lim.minutes_held) {
        lim.minute_mark_ms = now + minute_ms;
        return;
    }
    if (now < lim.minute_mark_ms)
        return;
    std::int64_t steps = (now - lim.minute_mark_ms) / minute_ms + 1;
    lim.minute_mark_ms += steps * minute_ms;
    s.time_left = static_cast<std::int16_t>(std::max<std::int64_t>(s.time_left - steps, 0));
    if (s.time_left >= 1 && s.time_left <= 3) {
        char text[96];
        std::snprintf(text, sizeof text, time_warning_text, static_cast<int>(s.time_left));
        send_both(kit, text);
    }
    redraw_status_line(kit.screen, kit.session);
}

void check_time(Kit& kit, std::int64_t now)
{
    count_minutes(kit, now);
    if (kit.session.time_left <= 0) {
        send_both(kit, time_used_up_text);
        end_session(kit, EndReason::time_limit);
    }
}

void check_inactivity(Kit& kit, std::int64_t now)
{
    LimitsState& lim = kit.limits;
    std::int64_t timeout_ms = std::int64_t{kit.session.inactivity_timeout} * 1000;
    if (lim.last_timeout == 0 && timeout_ms != 0) {
        // Switched on during the session: the idle spell starts now.
        lim.last_key_ms = now;
        lim.warned = false;
    }
    lim.last_timeout = kit.session.inactivity_timeout;
    if (timeout_ms == 0)
        return;
    std::int64_t idle = now - lim.last_key_ms;
    if (idle > timeout_ms) {
        send_both(kit, inactivity_end_text);
        end_session(kit, EndReason::inactivity);
    }
    std::int64_t warning_ms = std::int64_t{kit.session.inactivity_warning} * 1000;
    if (timeout_ms - idle < warning_ms) {
        if (!lim.warned) {
            send_both(kit, inactivity_warning_text(kit.session.inactivity_warning));
            lim.warned = true;
        }
    } else {
        lim.warned = false;
    }
}

bool has_caller(const Kit& kit)
{
    return kit.session.line_speed != 0 && kit.channel.kind != platform::ChannelKind::none;
}

} // namespace

std::string inactivity_warning_text(int seconds)
{
    return "\n\rWARNING: Inactivity timeout in " + std::to_string(seconds) +
           " seconds, press a key now to remain online.\n\r\n\r";
}

void start_limits(Kit& kit)
{
    LimitsState& lim = kit.limits;
    std::int64_t now = kit.clock.steady_ms();
    lim.minute_mark_ms = kit.session.session_start_ms + minute_ms;
    lim.last_key_ms = now;
    lim.warned = false;
    lim.minutes_held = false;
    lim.last_timeout = kit.session.inactivity_timeout;
    lim.running = true;
    listen_for_signals(kit.options.signal_handlers);
}

void stop_limits(LimitsState& limits) { limits.running = false; }

void hold_minutes(LimitsState& limits) { limits.minutes_held = true; }

void release_minutes(Kit& kit)
{
    kit.limits.minutes_held = false;
    // The minute that was standing still starts anew from here.
    kit.limits.minute_mark_ms = kit.clock.steady_ms() + minute_ms;
}

void limits_time_away(Kit& kit, std::int64_t began_ms)
{
    LimitsState& lim = kit.limits;
    const std::int64_t now = kit.clock.steady_ms();
    lim.minute_mark_ms += now - began_ms;
    lim.last_key_ms = now;
    lim.warned = false;
}

void background_pass(Kit& kit)
{
    if (!kit.limits.running)
        return;
    if (EndReason reason; take_pending_signal(reason))
        end_session(kit, reason);
    if (has_caller(kit) && !platform::channel_carrier(kit.channel))
        end_session(kit, EndReason::carrier_lost);
    std::int64_t now = kit.clock.steady_ms();
    check_time(kit, now);
    check_inactivity(kit, now);
}

int next_check_due_ms(const Kit& kit)
{
    const LimitsState& lim = kit.limits;
    if (!lim.running)
        return 1000;
    if (signal_pending())
        return 0;
    std::int64_t now = kit.clock.steady_ms();
    std::int64_t due = now + 1000;
    if (!lim.minutes_held)
        due = std::min(due, lim.minute_mark_ms);
    if (kit.session.inactivity_timeout != 0) {
        std::int64_t timeout_ms = std::int64_t{kit.session.inactivity_timeout} * 1000;
        std::int64_t warning_ms = std::int64_t{kit.session.inactivity_warning} * 1000;
        std::int64_t end_at = lim.last_key_ms + timeout_ms + 1;
        std::int64_t warn_at = lim.last_key_ms + std::max<std::int64_t>(timeout_ms - warning_ms, 0) + 1;
        if (!lim.warned && warn_at > now)
            due = std::min(due, warn_at);
        due = std::min(due, end_at);
    }
    return static_cast<int>(std::clamp<std::int64_t>(due - now, 0, 1000));
}

void note_key(Kit& kit)
{
    kit.limits.last_key_ms = kit.clock.steady_ms();
}

} // namespace kit
