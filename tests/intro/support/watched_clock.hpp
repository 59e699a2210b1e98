// A virtual frame clock through which a test looks at the display at every retrace: the display
// asks its clock to sleep once for each retrace, and this one calls `on_retrace` when it wakes.
#pragma once

#include <chrono>
#include <functional>

#include "intro/gfx/frame_clock.hpp"

namespace testing_intro {

class WatchedClock final : public intro::display::FrameClock {
public:
    std::chrono::nanoseconds now() override { return time_.now(); }
    void sleep_until(std::chrono::nanoseconds when) override
    {
        time_.sleep_until(when);
        if (on_retrace)
            on_retrace();
    }

    std::function<void()> on_retrace;  // nothing when empty

private:
    intro::display::VirtualFrameClock time_;
};

} // namespace testing_intro
