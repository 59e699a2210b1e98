// Every end of a session: kit_exit and the end reasons with their errorlevels.
#pragma once

namespace kit {

struct Kit;

enum class EndReason { normal, carrier_lost, hang_up, time_limit, inactivity, return_to_bbs };

struct EndInfo {
    int errorlevel;
    bool hang_up;
};
EndInfo end_info(EndReason reason);

// Ends the session for one of the kit's own reasons and the program with its errorlevel.
[[noreturn]] void end_session(Kit& kit, EndReason reason);
// Registers the program-exit handler when the Kit asks for it, once per run.
void register_exit_handler(Kit& kit);
// The shutdown itself. From the exit handler it returns; otherwise it ends the program.
void shut_down(Kit& kit, int errorlevel, bool hang_up, EndReason reason, bool from_exit_handler);

} // namespace kit
