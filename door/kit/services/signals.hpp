// Signals as the session reads them: SIGHUP is the caller hanging up, SIGTERM and SIGINT ask the
// door to give the caller back to the BBS. The platform's signal owner only notes them; the
// background pass ends the session through the ordinary shutdown, so the drop file is written
// back and the log closed.
#pragma once

#include "door/kit/state/session_end.hpp"

namespace kit {

// The session takes the signals as events from now on, when its Kit handles signals.
void listen_for_signals(bool signal_handlers);
// The end a waiting signal asks for; false when none waits. Takes it.
bool take_pending_signal(EndReason& reason);
// True when a signal is waiting to be acted on.
bool signal_pending();

} // namespace kit
