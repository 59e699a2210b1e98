// Every end of a session: the shutdown, the ends for the kit's own reasons (their errorlevels in
// state/session_end.hpp), and the end of the program.
#pragma once

#include "door/kit/state/session_end.hpp"

namespace kit {

struct Kit;

// Ends the session for one of the kit's own reasons and the program with its errorlevel.
[[noreturn]] void end_session(Kit& kit, EndReason reason);
// Registers the program-exit handler when the Kit asks for it, once per run.
void register_exit_handler(Kit& kit);
// The shutdown itself. From the exit handler it returns; otherwise it ends the program.
void shut_down(Kit& kit, int errorlevel, bool hang_up, EndReason reason, bool from_exit_handler);
// Ends the process (or calls the Kit's test seam).
[[noreturn]] void end_program(Kit& kit, int exit_code);

} // namespace kit
