// The end reasons' errorlevels, both ways.
#include "door/kit/state/session_end.hpp"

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

EndReason end_reason_of_errorlevel(int errorlevel)
{
    switch (errorlevel) {
    case 1: return EndReason::carrier_lost;
    case 2: return EndReason::hang_up;
    case 3: return EndReason::time_limit;
    case 4: return EndReason::inactivity;
    case 5: return EndReason::return_to_bbs;
    default: return EndReason::normal;
    }
}

} // namespace kit
