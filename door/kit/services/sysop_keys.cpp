// The system operator's keys at the local keyboard: the ends of the session, the shell, the
// chat, the caller's keyboard, the caller's minutes and the status line's pages.
#include "door/kit/services/sysop_keys.hpp"

#include "door/kit/kit_state.hpp"
#include "door/kit/screen/status_line.hpp"
#include "door/kit/services/chat.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/services/shell.hpp"
#include "door/kit/services/shutdown.hpp"

namespace kit {

namespace {

// The system operator's keys that end the session: Alt+H hangs up, Alt+L locks the caller out
// and hangs up, Alt+D gives the caller back to the BBS. None of them returns.
void sysop_end(Kit& kit, std::uint8_t key_scan)
{
    namespace scan = platform::scan;
    if (key_scan == scan::alt_l) {
        kit.session.security_level = 0;
        kit.session.locked_out = true;
    }
    if (key_scan == scan::alt_h || key_scan == scan::alt_l)
        end_session(kit, EndReason::hang_up);
    if (key_scan == scan::alt_d)
        end_session(kit, EndReason::return_to_bbs);
}

// The system operator's function keys; false when the scan code is none of them.
bool sysop_function(Kit& kit, std::uint8_t key_scan)
{
    namespace scan = platform::scan;
    Session& s = kit.session;
    sysop_end(kit, key_scan);
    switch (key_scan) {
    case scan::alt_j:
        run_shell(kit);
        return true;
    case scan::alt_c:
        run_chat(kit);
        return true;
    case scan::alt_k:
        s.caller_keyboard_enabled = !s.caller_keyboard_enabled;
        redraw_status_line(kit.screen, kit.session);
        return true;
    case scan::up:
        if (s.time_left < minutes_per_day) // the Up arrow stops at a day
            ++s.time_left;
        redraw_status_line(kit.screen, kit.session);
        return true;
    case scan::down:
        if (s.time_left > 0)
            --s.time_left;
        redraw_status_line(kit.screen, kit.session);
        return true;
    default:
        break;
    }
    if (key_scan >= scan::f1 && key_scan <= scan::f9) {
        s.status_page = key_scan - scan::f1; // F1..F8 pages 0..7, F9 none
        redraw_status_line(kit.screen, kit.session);
        return true;
    }
    return false;
}

} // namespace

bool take_sysop_key(Kit& kit, platform::LocalKey key)
{
    namespace scan = platform::scan;
    if (chat_running(kit.chat)) {
        // Every local key belongs to the chat: ESC or Alt+C end it, characters are chat text,
        // and the function keys keep working, all but a shell in the middle of a chat.
        note_key(kit);
        if (key.character == 27 || (key.character == 0 && key.scan == scan::alt_c))
            chat_request_end(kit.chat);
        else if (key.character != 0)
            chat_key(kit, key.character, true);
        else if (key.scan != scan::alt_j)
            sysop_function(kit, key.scan);
        return true;
    }
    if (key.character != 0)
        return false;
    note_key(kit);
    return sysop_function(kit, key.scan);
}

} // namespace kit
