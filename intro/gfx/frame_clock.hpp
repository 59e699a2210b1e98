// The clock behind the display's 60 Hz virtual retrace: the steady clock in the program, a
// virtual clock that tests and benchmarks advance without sleeping.
#pragma once

#include <chrono>
#include <cstdint>

namespace intro::display {

inline constexpr std::int64_t refresh_hz = 60;

class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual std::chrono::nanoseconds now() = 0;
    // Returns once now() has reached the given time.
    virtual void sleep_until(std::chrono::nanoseconds when) = 0;
};

// steady_clock with an absolute sleep on CLOCK_MONOTONIC.
FrameClock& steady_frame_clock();

// Time that moves only when told to; sleeping jumps to the time asked for.
class VirtualFrameClock final : public FrameClock {
public:
    std::chrono::nanoseconds now() override { return time_; }
    void sleep_until(std::chrono::nanoseconds when) override
    {
        if (when > time_)
            time_ = when;
    }
    void advance(std::chrono::nanoseconds by) { time_ += by; }

private:
    std::chrono::nanoseconds time_{0};
};

// Ticks at epoch + n/60 s, with the epoch at the first wait. A wait sleeps until the first
// tick after now, so a late frame resynchronises instead of rushing to catch up.
struct Retrace {
    std::chrono::nanoseconds epoch{0};  // time of tick 0
    bool started = false;               // epoch set
    std::int64_t tick = 0;              // last tick waited for
};

// Sleeps until the next tick; returns its number.
std::int64_t wait_for_retrace(Retrace& retrace, FrameClock& clock);

} // namespace intro::display
