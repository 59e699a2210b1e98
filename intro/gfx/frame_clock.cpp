// The 60 Hz virtual retrace and the steady clock it normally runs on.
#include "intro/gfx/frame_clock.hpp"

#include "intro/os/clock.hpp"

namespace intro::display {

namespace {

class SteadyFrameClock final : public FrameClock {
public:
    // The kernel may end a sleep up to 50 us late by default, a third of the 1% that a frame
    // may be off; ask for 1 us.
    SteadyFrameClock() { os::ask_for_fine_timer_slack(); }
    std::chrono::nanoseconds now() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void sleep_until(std::chrono::nanoseconds when) override { os::sleep_until_monotonic(when); }
};

std::chrono::nanoseconds tick_time(const Retrace& r, std::int64_t n)
{
    // n * 1e9 / 60 in integers: exact, no drift over long runs.
    return r.epoch + std::chrono::nanoseconds(n * 1'000'000'000 / refresh_hz);
}

} // namespace

FrameClock& steady_frame_clock()
{
    static SteadyFrameClock clock;
    return clock;
}

std::int64_t wait_for_retrace(Retrace& r, FrameClock& clock)
{
    const auto now = clock.now();
    if (!r.started) {
        r.epoch = now;
        r.started = true;
        r.tick = 0;
    }
    std::int64_t n = (now - r.epoch).count() * refresh_hz / 1'000'000'000 + 1;
    if (n <= r.tick)
        n = r.tick + 1;
    clock.sleep_until(tick_time(r, n));
    r.tick = n;
    return n;
}

} // namespace intro::display
