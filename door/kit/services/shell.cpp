// The system operator's shell (Alt+J): the console back in its normal mode, the shell run on
// it and waited for; its time is not counted against the caller. COMSPEC often names a DOS
// program that does not exist here: then SHELL, then /bin/sh.
#include "door/kit/services/shell.hpp"

#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "door/kit/kit_state.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/services/log_file.hpp"
#include "door/kit/services/send.hpp"
#include "platform/process.hpp"

namespace kit {

std::vector<std::string> shell_programs()
{
    std::vector<std::string> programs;
    for (const char* var : {"COMSPEC", "SHELL"})
        if (const char* v = std::getenv(var); v != nullptr && *v != '\0' && v != std::string_view("/bin/sh"))
            if (programs.empty() || programs.back() != v)
                programs.emplace_back(v);
    programs.emplace_back("/bin/sh");
    return programs;
}

void run_shell(Kit& kit) { run_shell_with(kit, shell_programs()); }

void run_shell_with(Kit& kit, const std::vector<std::string>& programs)
{
    send_both(kit, shell_before_text);
    log_event(kit, "Invoking operating system shell");
    platform::channel_flush(kit.channel, 1000);
    refresh_console(kit);

    std::int64_t began = kit.clock.steady_ms();
    platform::console_suspend(kit.console);
    const bool ran = platform::run_first_program(programs);
    platform::console_resume(kit.console); // the shell drew over everything: all is drawn again
    if (!ran)
        send_local(kit, shell_failed_text);
    limits_time_away(kit, began);
    log_event(kit, "Returning from operating system shell");
    send_both(kit, shell_after_text);
    refresh_console(kit);
}

} // namespace kit
