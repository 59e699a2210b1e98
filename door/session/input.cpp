// Input and waiting: the caller's bytes and the local keys taken into the key queue, the wait in
// poll() up to the next background check, and the door's key operations.
#include "door/session/kit.hpp"

#include <poll.h>

#include "door/session/kit_state.hpp"

namespace kit {

namespace {

void queue_key(Kit& kit, std::uint8_t key)
{
    if (kit.keys.size() < key_queue_max)
        kit.keys.push_back(key);
}

// Takes what the channel and the console hold, without waiting.
void take_input(Kit& kit)
{
    read_caller_keys(kit, queue_key);
    platform::LocalKey key;
    while (platform::console_read_key(kit.console, key)) {
        note_key(kit);
        if (take_sysop_key(kit, key))
            continue;
        if (key.character != 0)
            queue_key(kit, key.character);
    }
}

} // namespace

void read_caller_keys(Kit& kit, void (*take)(Kit& kit, std::uint8_t key))
{
    std::uint8_t buf[256];
    for (int rounds = 0; rounds < 64; ++rounds) {
        int n = platform::channel_read(kit.channel, buf, sizeof buf);
        if (n <= 0)
            return;
        note_key(kit);
        if (!kit.session.caller_keyboard_enabled)
            continue;
        for (int i = 0; i < n; ++i)
            take(kit, buf[i]);
    }
}

void refresh_console(Kit& kit)
{
    // A console tall enough shows all of the caller's rows with the status line below them.
    if (kit.console.active && !kit.console.suspended) {
        const bool below = platform::console_rows(kit.console) >= model_rows;
        if (below != kit.screen.status_below)
            place_status_line(kit.screen, kit.session, kit.session.status_page, below);
    }
    platform::console_draw(kit.console, kit.screen);
}

void pump_input(Kit& kit, int timeout_ms)
{
    platform::channel_flush(kit.channel, 10000);
    refresh_console(kit);
    pollfd fds[2]{};
    nfds_t n = 0;
    if (kit.channel.kind != platform::ChannelKind::none && !kit.channel.gone && kit.channel.in_fd >= 0)
        fds[n++] = pollfd{kit.channel.in_fd, POLLIN, 0};
    if (kit.console.active && !kit.console.suspended && kit.console.in_fd >= 0)
        fds[n++] = pollfd{kit.console.in_fd, POLLIN, 0};
    kit.clock.wait(fds, n, timeout_ms < 0 ? 0 : timeout_ms);
    take_input(kit);
    background_pass(kit);
}

int wait_key_for(Kit& kit, int timeout_ms)
{
    pump_input(kit, 0);
    const std::int64_t deadline = kit.clock.steady_ms() + timeout_ms;
    while (kit.keys.empty()) {
        std::int64_t left = deadline - kit.clock.steady_ms();
        if (timeout_ms >= 0 && left <= 0)
            return -1;
        int wait = next_check_due_ms(kit);
        if (timeout_ms >= 0 && left < wait)
            wait = static_cast<int>(left);
        pump_input(kit, wait);
    }
    int key = kit.keys.front();
    kit.keys.pop_front();
    return key;
}

void discard_input(Kit& kit)
{
    pump_input(kit, 0);
    kit.keys.clear();
}

int kit_wait_key() { return wait_key_for(the_kit(), -1); }

int kit_wait_key_for(int timeout_ms) { return wait_key_for(the_kit(), timeout_ms < 0 ? 0 : timeout_ms); }

void kit_discard_input() { discard_input(the_kit()); }

} // namespace kit
