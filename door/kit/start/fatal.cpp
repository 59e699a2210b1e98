// A start-up that cannot go on: its message on the terminal, the program ended.
#include <cstdio>

#include "door/kit/kit_state.hpp"
#include "door/kit/services/shutdown.hpp"
#include "door/kit/start/start.hpp"
#include "platform/terminal.hpp"

namespace kit {

void fatal_start_up(Kit& kit, std::string_view message)
{
    // The message must be readable on the terminal, so the console goes first.
    platform::console_close(kit.console);
    platform::channel_release(kit.channel);
    platform::restore_terminals();
    std::printf("%s: %.*s\n", kit.session.program_name.c_str(), static_cast<int>(message.size()),
                message.data());
    std::fflush(stdout);
    end_program(kit, 0);
}

} // namespace kit
