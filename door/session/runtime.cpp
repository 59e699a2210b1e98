// Placeholder runtime: the Kit, sending, waiting and the door's operations in their simplest form.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "door/session/kit.hpp"
#include "door/session/kit_state.hpp"

namespace kit {

Kit& the_kit()
{
    static Kit kit;
    return kit;
}

void send_remote(Kit& kit, std::string_view bytes)
{
    if (kit.session.line_speed != 0)
        platform::channel_write(kit.channel, bytes);
}
void send_local(Kit& kit, std::string_view bytes) { screen_feed(kit.screen, bytes); }
void send_both(Kit& kit, std::string_view bytes)
{
    send_remote(kit, bytes);
    send_local(kit, bytes);
}

void pump_input(Kit& kit, int timeout_ms)
{
    platform::channel_flush(kit.channel, 1000);
    refresh_console(kit);
    pollfd fds[1]{};
    kit.clock.wait(fds, 0, timeout_ms);
    background_pass(kit);
}

void refresh_console(Kit& kit) { platform::console_draw(kit.console, kit.screen); }

void end_program(Kit& kit, int exit_code)
{
    if (kit.on_program_end)
        kit.on_program_end(exit_code);
    std::exit(exit_code);
}

void fatal_start_up(Kit& kit, std::string_view message)
{
    std::printf("%s: %.*s\n", kit.session.program_name.c_str(), static_cast<int>(message.size()),
                message.data());
    std::fflush(stdout);
    end_program(kit, 0);
}

void local_name_prompt(Kit&) {}

void open_caller_channel(Kit& kit)
{
    using platform::ChannelError;
    switch (platform::channel_open(kit.channel, kit.config.serial_device, kit.session.port_number,
                                   kit.session.line_speed)) {
    case ChannelError::none: return;
    case ChannelError::no_address: fatal_start_up(kit, "Serial port address is unknown, cannot continue.");
    case ChannelError::not_a_tty: fatal_start_up(kit, "No UART at specified port address, cannot continue.\n");
    case ChannelError::cannot_open: fatal_start_up(kit, "Unable to access serial port, cannot continue.\n");
    case ChannelError::no_method: fatal_start_up(kit, "No method of accessing serial port, cannot continue.\n");
    }
}

void kit_detect_terminal()
{
    if (the_kit().session.line_speed == 0)
        the_kit().session.ansi_enabled = true;
}
void kit_select_status_line(int page) { the_kit().session.status_page = page; }
bool kit_log(std::string_view text)
{
    kit_start();
    return log_entry(the_kit(), text);
}
bool kit_send_screen_file(std::string_view) { return false; }
void kit_set_cursor(int, int) {}
void kit_set_colour(int, int) {}
void kit_print(std::string_view text) { send_both(the_kit(), text); }
int kit_wait_key()
{
    Kit& kit = the_kit();
    while (kit.keys.empty())
        pump_input(kit, next_check_due_ms(kit));
    int k = kit.keys.front();
    kit.keys.pop_front();
    return k;
}
void kit_discard_input() { the_kit().keys.clear(); }

} // namespace kit
