// The system operator's chat (Alt+C): both sides type, each key shown on both screens in the
// side's colour. It runs its own wait loop, so the door gets no key while it lasts; the
// background pass goes on inside it (carrier, inactivity; the minute count stands still).
#include "door/kit/services/chat.hpp"

#include "door/kit/kit_state.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/services/sysop_keys.hpp"
#include "door/kit/services/log_file.hpp"
#include "door/kit/services/send.hpp"

namespace kit {

namespace {

constexpr std::uint8_t default_user_colour = 0x0F;
constexpr std::uint8_t default_sysop_colour = 0x0C;
constexpr int chat_line_width = 79; // a new line before the last column, so no terminal wraps twice

std::uint8_t side_colour(const Kit& kit, bool from_sysop)
{
    std::uint8_t c = from_sysop ? kit.config.chat_sysop_colour : kit.config.chat_user_colour;
    if (c == 0)
        c = from_sysop ? default_sysop_colour : default_user_colour;
    return c;
}

// The caller's terminal gets the colour as its codes; the local screen takes it directly,
// so it shows the colours even for a caller without colour codes.
void set_colour(Kit& kit, std::uint8_t attr)
{
    send_remote(kit, encode_colour(kit.session, kit.output, attr));
    screen_set_attribute(kit.screen, attr);
}

void new_line(Kit& kit)
{
    send_both(kit, "\r\n");
    kit.chat.column = 0;
}

// Takes whatever the caller sent since the last look.
void read_caller(Kit& kit)
{
    if (kit.session.line_speed == 0 || kit.channel.kind == platform::ChannelKind::none)
        return;
    read_caller_keys(kit, [](Kit& k, std::uint8_t key) { chat_key(k, key, false); });
}

void read_local(Kit& kit)
{
    platform::LocalKey key;
    while (!kit.chat.end_requested && platform::console_read_key(kit.console, key))
        take_sysop_key(kit, key);
}

// Waits on the caller's line (and room for what the caller has not yet been sent) and the local
// keyboard together, no longer than a held ESC of the caller may wait.
void wait_for_input(Kit& kit)
{
    int wait = next_check_due_ms(kit);
    if (int bound = caller_keys_wait_bound_ms(kit); bound >= 0 && bound < wait)
        wait = bound;
    kit.clock.wait(wait_sources(kit), kit.clock.steady_ms() + wait);
}

} // namespace

void chat_request_end(ChatState& chat) { chat.end_requested = true; }

void chat_key(Kit& kit, std::uint8_t ch, bool from_sysop)
{
    int& column = kit.chat.column;
    if (ch == '\r') {
        set_colour(kit, side_colour(kit, from_sysop));
        new_line(kit);
        return;
    }
    if (ch == '\b' || ch == 0x7F) {
        if (column > 0) {
            send_both(kit, "\b \b");
            --column;
        }
        return;
    }
    if (ch < 0x20)
        return; // line feeds after a caller's CR, ESC and other controls are not chat text
    set_colour(kit, side_colour(kit, from_sysop));
    if (column >= chat_line_width)
        new_line(kit);
    send_both(kit, std::string_view(reinterpret_cast<const char*>(&ch), 1));
    ++column;
}

void run_chat(Kit& kit)
{
    ChatState& chat = kit.chat;
    std::uint8_t caller_attr = kit.output.attr;
    bool caller_attr_known = kit.output.attr_known;
    std::uint8_t local_attr = kit.screen.attr;

    chat = ChatState{.active = true};
    hold_minutes(kit.limits);
    // The chat's own messages speak for the system operator: in the sysop's colour.
    set_colour(kit, side_colour(kit, true));
    send_both(kit, chat_start_text);
    log_event(kit, "Entering sysop chat mode");

    while (!chat.end_requested) {
        platform::channel_flush(kit.channel, 0);
        refresh_console(kit);
        wait_for_input(kit);
        background_pass(kit);
        read_caller(kit);
        read_local(kit);
    }

    set_colour(kit, side_colour(kit, true));
    send_both(kit, chat_end_text);
    if (caller_attr_known)
        send_remote(kit, encode_colour(kit.session, kit.output, caller_attr));
    else
        output_forget_colour(kit.output); // the next colour request sends everything
    screen_set_attribute(kit.screen, local_attr);
    log_event(kit, "Terminating sysop chat mode");
    chat = ChatState{};
    release_minutes(kit);
    refresh_console(kit);
}

} // namespace kit
