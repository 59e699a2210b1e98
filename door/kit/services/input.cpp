// Input and waiting: the caller's bytes and the local keys taken into the key queue, the one
// wait on every source up to the next background check, and the waits for a key. The caller's line and
// the local keyboard are waited on together, and so is room for the caller's pending output, so
// that neither a quiet caller nor one who stops reading holds the system operator up.
#include "door/kit/services/input.hpp"

#include <algorithm>

#include "door/kit/kit_state.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/services/sysop_keys.hpp"

namespace kit {

namespace {

// Terminal answers kept at most while they are watched for.
constexpr std::size_t caller_bytes_max = 4096;

void queue_key(Kit& kit, std::uint8_t key)
{
    if (kit.keys.size() < key_queue_max)
        kit.keys.push_back(key);
}

// The local keyboard: the system operator's keys used up, the others queued for the door.
void take_local_keys(Kit& kit)
{
    platform::LocalKey key;
    while (platform::console_read_key(kit.console, key)) {
        note_key(kit);
        if (take_sysop_key(kit, key))
            continue;
        if (key.character != 0)
            queue_key(kit, key.character);
    }
}

// Takes what the channel and the console hold, without waiting. After a wait that ran out with
// the line quiet only a held ESC's time is looked at: a read would find nothing.
void take_input(Kit& kit, const platform::WaitReady& ready)
{
    if (ready.timed_out)
        expire_held_keys(kit, queue_key);
    else
        read_caller_keys(kit, queue_key);
    take_local_keys(kit);
}

int sequence_wait_ms(const Kit& kit) { return caller_sequence_wait_ms(kit.session.line_speed); }

void give_keys(Kit& kit, std::string& keys, void (*take)(Kit& kit, std::uint8_t key))
{
    for (char k : keys)
        take(kit, static_cast<std::uint8_t>(k));
    keys.clear();
}

bool caller_output_pending(const Kit& kit)
{
    return !kit.channel.out.empty() && !kit.channel.gone && kit.channel.out_fd >= 0;
}

bool console_readable(const Kit& kit)
{
    return kit.console.active && !kit.console.suspended && kit.console.in_fd >= 0;
}

} // namespace

void read_caller_keys(Kit& kit, void (*take)(Kit& kit, std::uint8_t key))
{
    std::uint8_t buf[256];
    std::string keys;
    const bool fold_enter = !kit.channel.telnet; // the telnet layer folds CR NUL and CR LF itself
    for (int rounds = 0; rounds < 64; ++rounds) {
        int n = platform::channel_read(kit.channel, buf, sizeof buf);
        if (n <= 0)
            break;
        note_key(kit);
        if (kit.caller_bytes_to) {
            std::string& to = *kit.caller_bytes_to;
            const std::size_t room = to.size() < caller_bytes_max ? caller_bytes_max - to.size() : 0;
            to.append(reinterpret_cast<const char*>(buf), std::min<std::size_t>(static_cast<std::size_t>(n), room));
            continue;
        }
        if (!kit.session.caller_keyboard_enabled)
            continue;
        const std::int64_t now = kit.clock.steady_ms();
        for (int i = 0; i < n; ++i)
            caller_keys_feed(kit.caller_keys, buf[i], now, fold_enter, keys);
        give_keys(kit, keys, take);
    }
    expire_held_keys(kit, take);
}

void expire_held_keys(Kit& kit, void (*take)(Kit& kit, std::uint8_t key))
{
    // A held ESC becomes a key only once a look at the line has found nothing after its time:
    // what was waiting in the line while the door was busy may well have come in time.
    std::string keys;
    caller_keys_expire(kit.caller_keys, kit.clock.steady_ms(), sequence_wait_ms(kit), keys);
    give_keys(kit, keys, take);
}

int caller_keys_wait_bound_ms(const Kit& kit)
{
    return caller_keys_due_ms(kit.caller_keys, kit.clock.steady_ms(), sequence_wait_ms(kit));
}

platform::WaitSources wait_sources(const Kit& kit)
{
    platform::WaitSources sources;
    if (kit.channel.kind != platform::ChannelKind::none && !kit.channel.gone && kit.channel.in_fd >= 0)
        sources.caller_in = kit.channel.in_fd;
    if (caller_output_pending(kit))
        sources.caller_room = kit.channel.out_fd;
    if (console_readable(kit))
        sources.keyboard = kit.console.in_fd;
    sources.signals = kit.limits.running; // only the background pass takes them
    return sources;
}

void refresh_console(Kit& kit)
{
    platform::console_draw(kit.console, screen_console_view(kit.screen,
                                                            platform::console_rows(kit.console),
                                                            chat_running(kit.chat)));
}

void pump_input(Kit& kit, int timeout_ms)
{
    platform::channel_flush(kit.channel, 0);
    refresh_console(kit);
    if (timeout_ms < 0)
        timeout_ms = 0;
    if (int bound = caller_keys_wait_bound_ms(kit); bound >= 0 && bound < timeout_ms)
        timeout_ms = bound;
    const platform::WaitReady ready = kit.clock.wait(wait_sources(kit), kit.clock.steady_ms() + timeout_ms);
    platform::channel_flush(kit.channel, 0);
    take_input(kit, ready);
    background_pass(kit);
}

void drain_caller_output(Kit& kit, std::size_t keep, int timeout_ms)
{
    // A warning or an end that the checks below send comes back here: the wait already under
    // way takes care of its bytes too.
    if (kit.draining_output)
        return;
    struct Draining {
        bool& flag;
        explicit Draining(bool& f) : flag(f) { flag = true; }
        ~Draining() { flag = false; }
    } draining(kit.draining_output);
    const std::int64_t deadline = kit.clock.steady_ms() + timeout_ms;
    for (;;) {
        platform::channel_flush(kit.channel, 0);
        if (!caller_output_pending(kit) || kit.channel.out.size() <= keep)
            return;
        std::int64_t left = deadline - kit.clock.steady_ms();
        if (left <= 0)
            return;
        // During an end only the output matters: no key may start anything then.
        const bool serve_local = !kit.ending;
        platform::WaitSources sources;
        sources.caller_room = kit.channel.out_fd;
        if (serve_local) {
            sources.keyboard = console_readable(kit) ? kit.console.in_fd : -1;
            sources.signals = kit.limits.running;
        }
        kit.clock.wait(sources, kit.clock.steady_ms() + std::min<std::int64_t>(left, next_check_due_ms(kit)));
        if (serve_local) {
            take_local_keys(kit);
            background_pass(kit);
        }
        refresh_console(kit);
    }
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
    caller_keys_reset(kit.caller_keys);
}

} // namespace kit
