// The caller-key decoder: CR LF and CR NUL as one Enter, ESC "[" ... and ESC "O" ... as one key,
// ESC and a character at once as one Alt key, ESC alone as ESC once nothing follows it, and the
// terminal's reports (mouse, bracketed paste, cursor position) as no key at all.
#include "door/kit/input/caller_keys.hpp"

#include <algorithm>

namespace kit {

namespace {

constexpr std::uint8_t esc = 27;
constexpr int x10_mouse_bytes = 3; // button, column and row, each any byte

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
    d.cr_at_ms = now_ms;
}

// A sequence has ended (or broken off): all of it is one key.
void end_sequence(CallerKeyDecoder& d, std::string& keys)
{
    d.held.clear();
    give(keys, caller_extended_key);
}

// A control sequence that the terminal sends of its own accord or as an answer, never for a
// key: a mouse report (SGR "ESC [ <" ... "M" or "m", or with numbers only and "M"), a
// bracketed-paste marker (ESC [ 200 ~, ESC [ 201 ~) or a cursor-position report (ESC [ ... R).
// `held` is the sequence up to its final byte.
bool is_report(std::string_view held, std::uint8_t final_byte)
{
    if (held.size() < 2 || held[1] != '[')
        return false;
    std::string_view params = held.substr(2);
    if (final_byte == 'R')
        return true;
    if (!params.empty() && params[0] == '<')
        return final_byte == 'M' || final_byte == 'm';
    if (final_byte == 'M')
        return !params.empty();
    return final_byte == '~' && (params == "200" || params == "201");
}

// What is held, once its time is up: a lone ESC is ESC, an unfinished sequence one key, the
// rest of a mouse report nothing.
void give_held(CallerKeyDecoder& d, std::string& keys)
{
    if (d.report_bytes_left > 0) {
        d.report_bytes_left = 0;
        d.held.clear();
    } else if (d.held.size() == 1) {
        d.held.clear();
        give(keys, esc);
    } else {
        end_sequence(d, keys);
    }
}

} // namespace

int caller_sequence_wait_ms(std::uint32_t line_speed)
{
    // Three characters' time at ten bits each, and never less than 50 ms.
    int chars = line_speed ? static_cast<int>(30'000 / line_speed) : 0;
    return std::max(50, chars);
}

void caller_keys_feed(CallerKeyDecoder& d, std::uint8_t b, std::int64_t now_ms, bool fold_enter,
                      std::string& keys)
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
    if (d.report_bytes_left > 0) {
        // An X10 mouse report's bytes are whatever they are, ESC and controls included.
        if (--d.report_bytes_left == 0)
            d.held.clear();
        return;
    }
    if (d.held.size() == 1) {
        if (b == '[' || b == 'O') {
            d.held.push_back(static_cast<char>(b));
            return;
        }
        d.held.clear();
        if (b == esc || b < 0x20) {
            // ESC before ESC or a control: each stands for itself.
            give(keys, esc);
            take_plain(d, b, now_ms, fold_enter, keys);
            return;
        }
        // ESC and a character at once is how terminals send Alt and that character: one key.
        give(keys, caller_extended_key);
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
        if (d.held == "\x1b[" && b == 'M') { // X10 mouse: three bytes follow
            d.held.push_back('M');
            d.report_bytes_left = x10_mouse_bytes;
            return;
        }
        if (is_report(d.held, b)) {
            d.held.clear();
            return;
        }
        end_sequence(d, keys);
        return;
    }
    // A control or 8-bit byte breaks the sequence off; the byte is a key of its own.
    end_sequence(d, keys);
    take_plain(d, b, now_ms, fold_enter, keys);
}

void caller_keys_expire(CallerKeyDecoder& d, std::int64_t now_ms, int wait_ms, std::string& keys)
{
    // An LF or NUL that did not come with the CR is a key of its own.
    if (d.after_cr && now_ms - d.cr_at_ms >= wait_ms)
        d.after_cr = false;
    if (d.held.empty() || now_ms - d.held_at_ms < wait_ms)
        return;
    give_held(d, keys);
}

int caller_keys_due_ms(const CallerKeyDecoder& d, std::int64_t now_ms, int wait_ms)
{
    std::int64_t due = -1;
    if (!d.held.empty())
        due = d.held_at_ms + wait_ms;
    if (d.after_cr && (due < 0 || d.cr_at_ms + wait_ms < due))
        due = d.cr_at_ms + wait_ms;
    if (due < 0)
        return -1;
    return static_cast<int>(std::max<std::int64_t>(due - now_ms, 0));
}

void caller_keys_reset(CallerKeyDecoder& d) { d = CallerKeyDecoder{}; }

} // namespace kit
