// The program's Kit and the door's output operations: bytes to the caller and, through the
// interpreter, to the local screen model. Output only queues bytes: the background pass runs at
// the next wait, so that a warning it sends is not painted over by the rest of a page.
#include "door/kit/kit.hpp"

#include "door/kit/screen/caller_codes.hpp"
#include "door/kit/kit_state.hpp"
#include "door/kit/screen/screen_file.hpp"

namespace kit {

namespace {

constexpr std::size_t caller_output_bound = 16384; // bytes held for the caller at most, about
constexpr int caller_output_wait_ms = 10'000;       // waited for room at most, per send

} // namespace

Kit& the_kit()
{
    static Kit kit(KitOptions{.signal_handlers = true, .exit_handler = true});
    return kit;
}

void send_remote(Kit& kit, std::string_view bytes)
{
    if (kit.session.line_speed == 0)
        return;
    platform::channel_write(kit.channel, bytes);
    // The buffer stays bounded when the caller reads slowly; the wait for room serves the
    // local keyboard and the checks meanwhile.
    if (kit.channel.out.size() >= caller_output_bound)
        drain_caller_output(kit, caller_output_bound / 2, caller_output_wait_ms);
}

void send_local(Kit& kit, std::string_view bytes)
{
    show_local(kit, bytes, caller_speaks_avatar(kit.session));
}

void show_local(Kit& kit, std::string_view bytes, bool avatar)
{
    screen_set_avatar(kit.screen, avatar);
    screen_feed(kit.screen, bytes);
}

void send_both(Kit& kit, std::string_view bytes)
{
    if (bytes.empty())
        return;
    send_remote(kit, bytes);
    send_local(kit, bytes);
}

void kit_print(std::string_view text)
{
    Kit& kit = the_kit();
    const std::string text_cleared = encode_clears(kit.session, text, caller_speaks_avatar(kit.session));
    send_both(kit, encode_text(kit.session, kit.output, text_cleared));
}

void kit_set_cursor(int row, int column)
{
    Kit& kit = the_kit();
    send_both(kit, encode_cursor(kit.session, row, column));
}

void kit_set_colour(int foreground, int background)
{
    Kit& kit = the_kit();
    send_both(kit, encode_colour(kit.session, kit.output, make_attr(foreground, background)));
}

void kit_select_status_line(int page)
{
    Kit& kit = the_kit();
    if (page < 0 || page > 8)
        page = 0;
    kit.session.status_page = page;
    draw_status_line(kit.screen, kit.session, page);
}

bool kit_log(std::string_view text)
{
    Kit& kit = the_kit();
    // The log's name and the node come from the start-up: an entry before it starts the
    // session first, as kit.hpp says.
    if (!kit.started)
        kit_start();
    return log_entry(kit, text);
}

bool kit_send_screen_file(std::string_view base_name) { return send_screen_file(the_kit(), base_name); }

void kit_detect_terminal() { detect_terminal(the_kit()); }

} // namespace kit
