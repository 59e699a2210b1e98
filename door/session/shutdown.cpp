// Placeholder shutdown: releases the console and channel and leaves with the errorlevel.
#include "door/session/shutdown.hpp"

#include <cstdlib>

#include "door/session/kit.hpp"
#include "door/session/kit_state.hpp"

namespace kit {

EndInfo end_info(EndReason reason)
{
    switch (reason) {
    case EndReason::carrier_lost: return {1, false};
    case EndReason::hang_up: return {2, true};
    case EndReason::time_limit: return {3, false};
    case EndReason::inactivity: return {4, true};
    case EndReason::return_to_bbs: return {5, false};
    case EndReason::normal: break;
    }
    return {6, false};
}

void shut_down(Kit& kit, int errorlevel, bool, EndReason, bool from_exit_handler)
{
    if (kit.ending)
        return;
    kit.ending = true;
    platform::channel_flush(kit.channel, 1000);
    platform::console_close(kit.console);
    platform::channel_release(kit.channel);
    kit.ended = true;
    if (!from_exit_handler)
        end_program(kit, errorlevel);
}

void end_session(Kit& kit, EndReason reason)
{
    EndInfo e = end_info(reason);
    shut_down(kit, e.errorlevel, e.hang_up, reason, false);
    end_program(kit, e.errorlevel);
}

namespace {
void exit_handler() { shut_down(the_kit(), 6, false, EndReason::normal, true); }
}

void register_exit_handler(Kit& kit)
{
    if (kit.exit_handler_registered)
        return;
    kit.exit_handler_registered = true;
    if (&kit == &the_kit())
        std::atexit(exit_handler);
}

void kit_exit(int errorlevel, bool hang_up)
{
    shut_down(the_kit(), errorlevel, hang_up, EndReason::normal, false);
}

} // namespace kit
