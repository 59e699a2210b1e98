// The Kit: one value composed of the parts' own states (the session record, the configuration,
// the drop file's memory, the screen model, the output, the channel, the console, the clock, the
// log, the limits, the chat). It includes only those states, never a service: the services in
// services/ and the start-up steps in start/ take a Kit (or the parts they use), and the door's
// operations in kit.hpp are thin functions over the program's one Kit, built with signal
// handlers and the exit handler; tests build their own with the options they need, a pty and a
// clock they advance.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "door/kit/config/config_file.hpp"
#include "door/kit/drop/drop_files.hpp"
#include "door/kit/input/caller_keys.hpp"
#include "door/kit/screen/local_screen.hpp"
#include "door/kit/screen/output.hpp"
#include "door/kit/session.hpp"
#include "door/kit/state/chat_state.hpp"
#include "door/kit/state/limits_state.hpp"
#include "door/kit/state/log_state.hpp"
#include "platform/channel.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/file_system.hpp"
#include "platform/files.hpp"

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
    // The screen files' names as found in the door directory: looked for once a session, not
    // by reading the directory again on every page.
    platform::FoundNames found_names;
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
    // Test seam: instead of ending the process, an end calls this (and must not return normally
    // to the door; tests throw from it or longjmp). Null in the program.
    void (*on_program_end)(int exit_code) = nullptr;
};

// The program's Kit.
Kit& the_kit();

} // namespace kit
