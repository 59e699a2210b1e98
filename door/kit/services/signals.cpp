// The session's reading of the signal events: each one an end of the session.
#include "door/kit/services/signals.hpp"

#include "platform/signals.hpp"

namespace kit {

void listen_for_signals(bool signal_handlers)
{
    if (!signal_handlers)
        return;
    platform::signals_install(); // in place since start-up in the program; a test's Kit asks here
    platform::signals_listen();
}

bool signal_pending() { return platform::signals_pending(); }

bool take_pending_signal(EndReason& reason)
{
    switch (platform::signals_take()) {
    case platform::SignalEvent::hang_up: reason = EndReason::carrier_lost; return true;
    case platform::SignalEvent::end_asked: reason = EndReason::return_to_bbs; return true;
    case platform::SignalEvent::none: break;
    }
    return false;
}

} // namespace kit
