// The caller-key decoder: CR LF and CR NUL as one Enter, ESC "[" ... and ESC "O" ... as one key,
// ESC alone as ESC once nothing follows it.
#include "door/kit/input/caller_keys.hpp"

#include <algorithm>

namespace kit {

namespace {

constexpr std::uint8_t esc = 27;

// Parameter and intermediate bytes of a sequence, and the byte that ends it.
bool sequence_middle(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool sequence_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

void give(std::string& keys, std::uint8_t key) { keys.push_back(static_cast<char>(key)); }

void take_plain(CallerKeyDecoder& d, std::uint8_t b, std::int64_t now_ms, bool fold_enter, std::string& keys)
{
    if (b == esc) {
        d.held.assign(1, static_cast<char>(esc));
        d.held_at_ms = now_ms;
        return;
    }
    give(keys, b);
    d.after_cr = fold_enter && b == '\r';
}

// A sequence has ended (or broken off): all of it is one key.
void end_sequence(CallerKeyDecoder& d, std::string& keys)
{
    d.held.clear();
    give(keys, caller_extended_key);
}

} // namespace

int caller_sequence_wait_ms(std::uint32_t line_speed)
{
    // Three characters' time at ten bits each, and never less than 50 ms.
    int chars = line_speed ? static_cast<int>(30'000 / line_speed) : 0;
    return std::max(50, chars);
}

void caller_keys_feed(CallerKeyDecoder& d, std::uint8_t b, std::int64_t now_ms, bool fold_enter, std::string& keys)
{
    if (d.after_cr) {
        d.after_cr = false;
        if (b == '\n' || b == 0)
            return; // the rest of an Enter
    }
    if (d.held.empty()) {
        take_plain(d, b, now_ms, fold_enter, keys);
        return;
    }
    d.held_at_ms = now_ms;
    if (d.held.size() == 1) {
        if (b == '[' || b == 'O') {
            d.held.push_back(static_cast<char>(b));
            return;
        }
        // ESC and an ordinary key: ESC stands for itself.
        d.held.clear();
        give(keys, esc);
        take_plain(d, b, now_ms, fold_enter, keys);
        return;
    }
    // ESC [ [ A is how the Linux console sends F1 to F5: the second bracket opens a final byte.
    if (d.held == "\x1b[" && b == '[') {
        d.held.push_back('[');
        return;
    }
    if (d.held == "\x1b[[") {
        if (sequence_final(b)) {
            end_sequence(d, keys);
            return;
        }
    } else if (sequence_middle(b)) {
        d.held.push_back(static_cast<char>(b));
        if (d.held.size() >= caller_sequence_max)
            end_sequence(d, keys);
        return;
    } else if (sequence_final(b)) {
        end_sequence(d, keys);
        return;
    }
    // A control or 8-bit byte breaks the sequence off; the byte is a key of its own.
    end_sequence(d, keys);
    take_plain(d, b, now_ms, fold_enter, keys);
}

void caller_keys_expire(CallerKeyDecoder& d, std::int64_t now_ms, int wait_ms, std::string& keys)
{
    if (d.held.empty() || now_ms - d.held_at_ms < wait_ms)
        return;
    if (d.held.size() == 1) {
        d.held.clear();
        give(keys, esc);
    } else {
        end_sequence(d, keys);
    }
}

int caller_keys_due_ms(const CallerKeyDecoder& d, std::int64_t now_ms, int wait_ms)
{
    if (d.held.empty())
        return -1;
    return static_cast<int>(std::max<std::int64_t>(d.held_at_ms + wait_ms - now_ms, 0));
}

void caller_keys_reset(CallerKeyDecoder& d) { d = CallerKeyDecoder{}; }

} // namespace kit
