// The Kit: one value composed of the subsystems' own states (the session record, the
// configuration, the channel, the console, the clock, the log, the limits, the chat); each
// module changes its own and calls the others' functions. The door's operations in kit.hpp are
// thin functions over the program's one Kit, built with signal handlers and the exit handler;
// tests build their own with the options they need, a pty and a clock they advance.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "door/kit/input/caller_keys.hpp"
#include "door/kit/config/config_file.hpp"
#include "door/kit/drop/drop_files.hpp"
#include "door/kit/session/limits.hpp"
#include "door/kit/screen/local_screen.hpp"
#include "door/kit/session/log_file.hpp"
#include "door/kit/screen/output.hpp"
#include "platform/channel.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/file_system.hpp"
#include "door/kit/session.hpp"
#include "door/kit/session/shutdown.hpp"

namespace kit {

// What a Kit does to the process it runs in. The program's Kit asks for both; a test's Kit gets
// only what it asks for.
struct KitOptions {
    bool signal_handlers = false; // the process's signals handled: terminals restored, the session's signals as events
    bool exit_handler = false;    // the program's exit ends the session (drop file, log) when the door has not
};

struct Kit {
    Kit() = default;
    explicit Kit(KitOptions asked) : options(asked) {}

    KitOptions options;
    Session session;
    ConfigSettings config;
    DropFileMemory drop;
    LogState log;
    LimitsState limits;
    ChatState chat;
    OutputState output;
    LocalScreen screen;
    platform::Clock clock = platform::system_clock();
    // What the drop file's write-back and the log write through; tests hand in failing ones.
    platform::FileSystem files = platform::real_file_system();
    platform::Channel channel;
    platform::Console console;
    std::deque<std::uint8_t> keys; // keys waiting for the door
    CallerKeyDecoder caller_keys;  // the caller's bytes on their way to keys
    // While set, the caller's bytes go here as they came, not as keys (a terminal's answer).
    std::string* caller_bytes_to = nullptr;
    bool draining_output = false;  // inside drain_caller_output: a send from there does not wait
    bool started = false;          // kit_start has run
    bool ending = false;           // an end is under way; a second kit_exit does nothing
    bool ended = false;
    int last_error = 0;            // errno-style code of the last failed kit operation
    // Test seam: instead of ending the process, an end calls this (and must not return normally
    // to the door; tests throw from it or longjmp). Null in the program.
    void (*on_program_end)(int exit_code) = nullptr;
};

// The program's Kit.
Kit& the_kit();

// ---- the runtime, used by every module of the kit ----
// Bytes to the caller and, through the interpreter, to the local screen.
void send_both(Kit& kit, std::string_view bytes);
// Bytes to the local screen only, with AVATAR commands read as the caller's terminal reads them.
void send_local(Kit& kit, std::string_view bytes);
// Bytes to the local screen only, AVATAR commands read or not as `avatar` says (an .AVT file's
// bytes are AVATAR whoever the caller is).
void show_local(Kit& kit, std::string_view bytes, bool avatar);
// Bytes to the caller only.
void send_remote(Kit& kit, std::string_view bytes);
// Waits at most timeout_ms for input, takes what arrived into the key queue (system operator's
// keys taken out) and runs the background pass.
void pump_input(Kit& kit, int timeout_ms);
// Takes what the caller sent since the last look, without waiting: at most 64 reads (a caller
// who floods the line still yields), each noted as a key and, unless the caller's keyboard is
// off, its bytes decoded into keys (see caller_keys.hpp) and given to `take` one by one. A held
// ESC whose time is up is given too. Nothing of it is ever a system operator's key.
void read_caller_keys(Kit& kit, void (*take)(Kit& kit, std::uint8_t key));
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
// A fatal start-up condition: "%s: %s\n" on the local console, exit code 0.
[[noreturn]] void fatal_start_up(Kit& kit, std::string_view message);
// Ends the process (or calls the test seam).
[[noreturn]] void end_program(Kit& kit, int exit_code);
// The local name prompt of a local session.
void local_name_prompt(Kit& kit);
// The name prompt's box, texts and field drawn into the local screen model.
void draw_name_prompt(Kit& kit, const std::string& field);
// One key of the name prompt applied to its field (first_key cleared); true when Enter came.
bool name_prompt_key(std::string& field, bool& first_key, std::uint8_t key);
// Opens the caller channel; ends the program with the matching message when it cannot.
void open_caller_channel(Kit& kit);
// Keys held for the door at most; more typed ahead are dropped.
inline constexpr std::size_t key_queue_max = 256;
// Waits up to timeout_ms (through pump_input) for a key; -1 when none came.
int wait_key_for(Kit& kit, int timeout_ms);
// Discards all pending input: what the channel and console hold and the key queue.
void discard_input(Kit& kit);
// Sends a screen file by base name (see kit_send_screen_file).
bool send_screen_file(Kit& kit, std::string_view base_name);
// Terminal detection on a given Kit (see kit_detect_terminal).
void detect_terminal(Kit& kit);
// The caller's character set after the ANSI query: as CallerCharset says, or with Auto found
// out by a probe when the terminal takes ANSI. Sets the channel's conversion.
void settle_caller_charset(Kit& kit);

} // namespace kit
