// The session set-up, one step after another (kit_start runs it).
#include "door/kit/start/start.hpp"

#include <cstdio>
#include <cstdlib>

#include "door/kit/kit_state.hpp"
#include "door/kit/screen/status_line.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/services/shutdown.hpp"
#include "platform/signals.hpp"
#include "platform/visible_text.hpp"

namespace kit {

namespace {

// A drop file that says "local" while the caller is on a line: WWIV on Linux writes DOOR32.SYS
// with comm type 0 for its callers. With a `SerialDevice` named (`stdio` or a device), or for
// such a DOOR32.SYS without a device named while stdin and stdout are a terminal, the session
// has a caller there all the same (name, time and node from the file).
void take_caller_on_stdio(Kit& kit)
{
    Session& s = kit.session;
    if (s.force_local || s.line_speed != 0)
        return;
    const bool named = !kit.config.serial_device.empty();
    const bool door32_local = kit.config.serial_device.empty() && s.drop_file_type == DropFileType::door32 &&
                              kit.drop.door32_comm_type == 0 && platform::stdio_is_terminal();
    if (named || door32_local)
        s.line_speed = 38400;
}

// The door's own terminal is the local console of a local session. In a session with a caller it
// is the console only where the configuration puts the caller elsewhere (a `SerialDevice`
// device) or asks for it (`LocalConsole`): a BBS may run the door on a caller's terminal while
// handing it some other line. Never for `SerialDevice stdio`, never when the channel is that
// terminal under another name.
bool console_wanted(const Kit& kit)
{
    if (kit.channel.kind == platform::ChannelKind::stdio)
        return false;
    const std::string& device = kit.config.serial_device;
    if (!kit.session.force_local && platform::is_stdio_device(device))
        return false;
    const bool has_caller = kit.channel.kind != platform::ChannelKind::none;
    if (has_caller && device.empty() && !kit.config.local_console)
        return false;
    return !platform::channel_shares_file(kit.channel, 0) && !platform::channel_shares_file(kit.channel, 1);
}

// A terminal that cannot be drawn on is said once on standard error, so that nobody sits at a
// console that silently ignores the keyboard.
void open_local_console(Kit& kit)
{
    if (platform::console_open(kit.console) != platform::ConsoleOpen::no_description)
        return;
    const char* term = std::getenv("TERM");
    std::fprintf(stderr, "%s: no usable description for terminal type \"%s\", the local console is off.\n",
                 kit.session.program_name.c_str(), platform::visible_text(term ? term : "").c_str());
    std::fflush(stderr);
}

} // namespace

void set_up_session(Kit& kit)
{
    Session& s = kit.session;

    // 1. The configuration file (with a custom door-information file when one is defined).
    if (!read_config_file(s, kit.config)) {
        if (!kit.config.error.empty()) {
            std::fprintf(stderr, "%s: %s\n", s.program_name.c_str(), kit.config.error.c_str());
            std::fflush(stderr);
        }
        fatal_start_up(kit, "Unable to access configuration file.");
    }

    // 2. The node number: TASK, then Node, then 1.
    work_out_node_number(s, kit.config);

    // 3. The drop file, or a local session.
    if (s.force_local) {
        set_up_local_session(s, kit.config);
    } else if (s.drop_file_type != DropFileType::custom) {
        s.avatar_enabled = false;
        s.rip_enabled = false;
        s.screen_length = 23;
        if (!read_drop_file(s, kit.drop, kit.config)) {
            std::fprintf(stderr, "%s: %s\n", s.program_name.c_str(), kit.drop.error.c_str());
            fatal_start_up(kit, "Unable to read door information (drop) file.");
        }
    } else {
        // A custom file read with the configuration: its fixes.
        if (s.time_left == 0)
            s.time_left = 60;
        if (s.port_number == -1)
            s.line_speed = 0;
    }
    s.drop_line_speed = s.line_speed;

    // 4. After reading: the door-time cap, "Sysop".
    apply_after_reading(s, kit.drop, kit.config);

    // 5. The local screen, the console, the name prompt of a local session.
    screen_init(kit.screen);
    bool prompt_name = false;
    if (s.force_local && s.user_name.empty()) {
        s.user_name = kit.config.sysop_name_given ? kit.config.sysop_name : s.sysop_name;
        prompt_name = true;
    }

    // 6. The caller channel, when there is a caller, at the configured port and speed; the
    // console, unless its terminal is the caller's.
    // The signals are handled before any terminal changes its mode, so that every way out puts
    // it back. A hang-up with the caller on standard input and output or on a socket is the
    // caller gone even before the checks are armed.
    if (kit.options.signal_handlers)
        platform::signals_install();
    take_caller_on_stdio(kit);
    apply_serial_settings(s, kit.config);
    if (s.line_speed != 0)
        open_caller_channel(kit);
    if (kit.options.signal_handlers)
        platform::signals_hang_up_is_event(kit.channel.kind == platform::ChannelKind::stdio ||
                                           kit.channel.kind == platform::ChannelKind::socket);
    if (console_wanted(kit))
        open_local_console(kit);
    if (prompt_name)
        local_name_prompt(kit);

    // 7. The program-exit handler, once per run.
    register_exit_handler(kit);

    // 8. Colour defaults, "DOOR.LOG", and the settings held back to the end (DoorDir last).
    apply_config_at_end_of_setup(s, kit.config);

    redraw_status_line(kit.screen, s);
    s.session_start_ms = kit.clock.steady_ms();
    start_limits(kit);
    kit.started = true;
    refresh_console(kit);
}

} // namespace kit
