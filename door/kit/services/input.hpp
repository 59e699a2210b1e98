// The door's input: the caller's bytes and the local keys taken into the key queue, the one wait
// of the kit with the background pass run after it, and the caller's output drained without
// starving the local keyboard. Owns the key queue's rules; the Kit holds the queue itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wait.hpp"

namespace kit {

struct Kit;

// Waits at most timeout_ms for input, takes what arrived into the key queue (system operator's
// keys taken out) and runs the background pass.
void pump_input(Kit& kit, int timeout_ms);
// Takes what the caller sent since the last look, without waiting: at most 64 reads (a caller
// who floods the line still yields), each noted as a key and, unless the caller's keyboard is
// off, its bytes decoded into keys (see caller_keys.hpp) and given to `take` one by one. A held
// ESC whose time is up is given too. Nothing of it is ever a system operator's key.
void read_caller_keys(Kit& kit, void (*take)(Kit& kit, std::uint8_t key));
// Only the last step of that: a held ESC whose time is up given to `take`, the line not read.
void expire_held_keys(Kit& kit, void (*take)(Kit& kit, std::uint8_t key));
// What a wait watches: the caller's line (with room on it while output is pending), the local
// keyboard, and the signal events while the session takes them.
platform::WaitSources wait_sources(const Kit& kit);
// Milliseconds a wait may last at most so that a held ESC is given in time; -1 for no bound.
int caller_keys_wait_bound_ms(const Kit& kit);
// Waits, at most timeout_ms, until no more than `keep` bytes of the caller's output are pending.
// Meanwhile the local keyboard (the system operator's keys), the status line and the background
// checks are served, each within a second, however long the caller leaves the output unread.
void drain_caller_output(Kit& kit, std::size_t keep, int timeout_ms);
// Redraws the local console from the model when it changed.
void refresh_console(Kit& kit);
// Keys held for the door at most; more typed ahead are dropped.
inline constexpr std::size_t key_queue_max = 256;
// Waits up to timeout_ms (through pump_input) for a key; -1 when none came.
int wait_key_for(Kit& kit, int timeout_ms);
// Discards all pending input: what the channel and console hold and the key queue.
void discard_input(Kit& kit);

} // namespace kit
