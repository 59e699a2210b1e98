// Every end of a session goes through shut_down: time settled, the drop file written back, the
// log closed, the line hung up when the end calls for it, screen, console and channel released,
// and the program ended with the errorlevel (unless the program is already ending by itself).
#include "door/kit/services/shutdown.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "door/kit/kit_state.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/services/log_file.hpp"

namespace kit {

namespace {

constexpr std::int64_t output_bound_ms = 10'000;  // pending output may take this long
constexpr std::int64_t carrier_bound_ms = 5'000;  // the carrier must drop within this
constexpr int wait_step_ms = 100;

// The ending box: rows 10 to 14, centred, wide enough for the longer of its two texts.
constexpr int box_top = 10, box_bottom = 14, box_width = 31;
constexpr int box_left = (screen_columns - box_width) / 2 + 1;
constexpr int box_right = box_left + box_width - 1;
constexpr std::uint8_t box_attr = 0x1F;

bool has_channel(const platform::Channel& channel) { return channel.kind != platform::ChannelKind::none; }

// Waits a step at most, until the deadline, or until there is room on the caller's line when
// `room_on` is a descriptor.
void sleep_on_clock(Kit& kit, int room_on, std::int64_t deadline)
{
    platform::WaitSources sources;
    sources.caller_room = room_on;
    kit.clock.wait(sources, std::min(deadline, kit.clock.steady_ms() + wait_step_ms));
}

// Sends what is still pending, at most `bound_ms` long and not to a line that is gone.
void drain_output(Kit& kit, std::int64_t bound_ms)
{
    std::int64_t deadline = kit.clock.steady_ms() + bound_ms;
    while (!platform::channel_flush(kit.channel, 0)) {
        if (!platform::channel_carrier(kit.channel) || kit.clock.steady_ms() >= deadline)
            return;
        sleep_on_clock(kit, kit.channel.out_fd, deadline);
    }
}

void hang_up_line(Kit& kit)
{
    drain_output(kit, output_bound_ms);
    if (kit.channel.kind == platform::ChannelKind::device && kit.channel.modem_lines) {
        platform::channel_set_dtr(kit.channel, false);
        std::int64_t deadline = kit.clock.steady_ms() + carrier_bound_ms;
        while (platform::channel_carrier(kit.channel) && kit.clock.steady_ms() < deadline)
            sleep_on_clock(kit, -1, deadline);
        platform::channel_set_dtr(kit.channel, true);
    } else {
        // Without modem lines (stdio, a pty) hanging up is closing the connection.
        platform::channel_hang_up(kit.channel);
    }
}

void show_ending_box(Kit& kit, bool hang_up, SavedRegion& under)
{
    std::string_view text = hang_up ? "Ending call..." : "Program is exiting...";
    under = save_region(kit.screen, box_top, box_left, box_bottom, box_right);
    draw_box(kit.screen, box_top, box_left, box_bottom, box_right, box_attr);
    int col = box_left + (box_width - static_cast<int>(text.size())) / 2;
    screen_put_text(kit.screen, (box_top + box_bottom) / 2, col, text, box_attr);
    refresh_console(kit);
}

Kit* ending_at_exit = nullptr; // the Kit whose session the program's exit ends

// The program's exit: the normal end, unless start-up never finished (then nothing to settle).
void exit_handler()
{
    Kit& kit = *ending_at_exit;
    if (kit.started)
        shut_down(kit, end_info(EndReason::normal).errorlevel, false, EndReason::normal, true);
}

} // namespace

void shut_down(Kit& kit, int errorlevel, bool hang_up, EndReason reason, bool from_exit_handler)
{
    Session& s = kit.session;

    // 1. Only once; no background check may start a second end from here on.
    if (kit.ending)
        return;
    kit.ending = true;
    stop_limits(kit.limits);

    // 2. and 3. The time figures: the withheld minutes back, the system operator's changes
    // (time left at start - time left now - minutes spent) added to the time used.
    s.time_left = static_cast<std::int16_t>(s.time_left + s.time_withheld);
    s.time_withheld = 0;
    int minutes_spent = static_cast<int>((kit.clock.steady_ms() - s.session_start_ms) / 60'000);
    s.time_used_adjust += s.time_left_at_start - s.time_left - minutes_spent;

    // 4. The drop file's line speed; a locked speed held only while the session ran.
    s.line_speed = s.drop_line_speed;

    // 5. The ending box.
    SavedRegion under;
    show_ending_box(kit, hang_up, under);

    // 6. and 7. A write-back that fails is never lost without a word: a log entry now, a line
    // on standard error once the console is gone.
    const bool written_back = write_back_drop_file(s, kit.drop, kit.files);
    if (!written_back)
        log_event(kit, kit.drop.error);
    log_close(kit, reason);

    // 8. The hang-up, bounded in time.
    if (hang_up && s.line_speed != 0 && has_channel(kit.channel))
        hang_up_line(kit);
    else if (has_channel(kit.channel) && reason != EndReason::carrier_lost)
        drain_output(kit, output_bound_ms); // the last texts still reach the caller
    // With the carrier lost nobody reads: a BBS that keeps the pty open after its SIGHUP would
    // otherwise hold the door for the whole bound.

    // 9. The local screen reset and cleared; console and channel released.
    restore_region(kit.screen, under);
    screen_reset(kit.screen);
    refresh_console(kit);
    platform::console_close(kit.console);
    platform::channel_release(kit.channel);
    restore_start_directory(kit.config);
    if (!written_back)
        std::fprintf(stderr, "%s: %s\n", s.program_name.c_str(), kit.drop.error.c_str());
    log_report_lost_entries(kit);

    // 10. The session is over: the program ends with the errorlevel, unless its own exit is
    // already under way.
    kit.ended = true;
    if (!from_exit_handler)
        end_program(kit, errorlevel);
}

void end_session(Kit& kit, EndReason reason)
{
    stop_limits(kit.limits);
    EndInfo e = end_info(reason);
    shut_down(kit, e.errorlevel, e.hang_up, reason, false);
    end_program(kit, e.errorlevel);
}

void register_exit_handler(Kit& kit)
{
    if (!kit.options.exit_handler || ending_at_exit != nullptr)
        return;
    ending_at_exit = &kit;
    std::atexit(exit_handler);
}

void end_program(Kit& kit, int exit_code)
{
    if (kit.on_program_end)
        kit.on_program_end(exit_code);
    std::exit(exit_code);
}

} // namespace kit
