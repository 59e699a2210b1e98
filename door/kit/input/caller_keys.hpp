// The caller's keys from the bytes of the line. Terminals and telnet clients send some keys as
// more than one byte: Enter as CR LF or CR NUL, the cursor and function keys as ESC "[" or ESC
// "O" and the rest of a sequence, Alt and a character as ESC and that character. Each of these
// is one key here, when its bytes come together: within the moment the rest of a sequence may
// take to arrive, for which a lone ESC is held. What a terminal reports of its own accord or in
// answer (mouse reports, bracketed-paste markers, cursor-position reports) is no key at all,
// whenever it comes. Pure functions over a state that survives any split of the bytes between
// reads.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

// What a cursor, function or Alt key of the caller's terminal becomes: one key, as a PC keyboard
// announces its extended keys, never ESC and none of the keys that stop a screen file.
inline constexpr std::uint8_t caller_extended_key = 0;

// Bytes of one escape sequence held at most; a longer one ends there as one key.
inline constexpr std::size_t caller_sequence_max = 16;

struct CallerKeyDecoder {
    bool after_cr = false;       // a CR was given as a key: an LF or NUL right after it is its rest
    std::int64_t cr_at_ms = 0;   // when that CR arrived
    std::string held;            // ESC and what came after it, not yet a key
    std::int64_t held_at_ms = 0; // when the last held byte arrived
    int report_bytes_left = 0;   // bytes of an X10 mouse report still to come
};

// How long the rest of a sequence may take after its last byte, at the line speed (bits per
// second, 0 when unknown): a few tens of milliseconds, more on a slow line.
int caller_sequence_wait_ms(std::uint32_t line_speed);

// One byte received at now_ms; the keys it completes are appended to `keys`. With fold_enter
// off (a telnet layer has already done it), LF and NUL after CR are keys of their own.
void caller_keys_feed(CallerKeyDecoder& d, std::uint8_t byte, std::int64_t now_ms, bool fold_enter,
                      std::string& keys);
// Gives what is held as a key once wait_ms have passed since its last byte: a lone ESC as ESC,
// an unfinished sequence as caller_extended_key, an unfinished mouse report as nothing; a CR
// given that long ago no longer takes an LF or NUL after it as its rest. Bytes belong together
// when no look at the line between them found it quiet for that long.
void caller_keys_expire(CallerKeyDecoder& d, std::int64_t now_ms, int wait_ms, std::string& keys);
// Milliseconds until caller_keys_expire changes something; -1 when nothing waits for it.
int caller_keys_due_ms(const CallerKeyDecoder& d, std::int64_t now_ms, int wait_ms);
// Forgets what is held (input discarded).
void caller_keys_reset(CallerKeyDecoder& d);

} // namespace kit
