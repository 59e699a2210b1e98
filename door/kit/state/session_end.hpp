// How a session ends: the reasons, and the errorlevel and hang-up each one calls for.
#pragma once

namespace kit {

enum class EndReason { normal, carrier_lost, hang_up, time_limit, inactivity, return_to_bbs };

struct EndInfo {
    int errorlevel;
    bool hang_up;
};
EndInfo end_info(EndReason reason);
// The reason an errorlevel the door ends with stands for (its closing log entry).
EndReason end_reason_of_errorlevel(int errorlevel);

} // namespace kit
