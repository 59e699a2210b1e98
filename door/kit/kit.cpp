// The door's operations: each one the program's Kit handed to the service that does it. Nothing
// else of the kit is done here.
#include "door/kit/kit.hpp"

#include "door/kit/kit_state.hpp"
#include "door/kit/screen/caller_codes.hpp"
#include "door/kit/screen/status_line.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/services/log_file.hpp"
#include "door/kit/services/screen_pages.hpp"
#include "door/kit/services/send.hpp"
#include "door/kit/services/shutdown.hpp"
#include "door/kit/start/start.hpp"

namespace kit {

Kit& the_kit()
{
    static Kit kit(KitOptions{.signal_handlers = true, .exit_handler = true});
    return kit;
}

Session& session() { return the_kit().session; }

// ---- start-up ----

void kit_start()
{
    Kit& kit = the_kit();
    if (kit.started)
        return;
    set_up_session(kit);
}

void kit_detect_terminal() { detect_terminal(the_kit()); }

// ---- output ----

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

bool kit_send_screen_file(std::string_view base_name) { return send_screen_file(the_kit(), base_name); }

void kit_select_status_line(int page)
{
    Kit& kit = the_kit();
    if (page < 0 || page > 8)
        page = 0;
    kit.session.status_page = page;
    draw_status_line(kit.screen, kit.session, page);
}

// ---- input ----

int kit_wait_key() { return wait_key_for(the_kit(), -1); }

int kit_wait_key_for(int timeout_ms) { return wait_key_for(the_kit(), timeout_ms < 0 ? 0 : timeout_ms); }

void kit_discard_input() { discard_input(the_kit()); }

// ---- the log ----

bool kit_log(std::string_view text)
{
    Kit& kit = the_kit();
    // The log's name and the node come from the start-up: an entry before it starts the
    // session first, as kit.hpp says.
    if (!kit.started)
        kit_start();
    return log_entry(kit, text);
}

// ---- the end ----

void kit_exit(int errorlevel, bool hang_up)
{
    shut_down(the_kit(), errorlevel, hang_up, end_reason_of_errorlevel(errorlevel), false);
}

} // namespace kit
