// The door run as a process for session-end tests: its own terminal on a pty (the local
// console, where the system operator's keys are typed), optionally a caller on a second pty
// named as the serial device, and a door directory with configuration and jokes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "support/vterm_screen.hpp"

namespace door_process {

// A door directory in /tmp: a small joke database, a configuration file; removed at the end.
struct DoorDir {
    std::string path;
    explicit DoorDir(std::string_view config_lines);
    ~DoorDir();
    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
    void write(std::string_view name, std::string_view content) const;
    std::string read(std::string_view name) const;
};

// A caller's end of a line: a pty whose other side the door opens as its serial device.
struct CallerLine {
    int fd = -1;           // the caller's side
    std::string device;    // the path the door opens
    std::string received;  // everything the door sent so far
    bool answer_queries = true; // reply to ESC [ 6 n as an ANSI terminal would
    CallerLine();
    ~CallerLine();
    // Reads what has arrived, answering the door's terminal queries as an ANSI terminal would.
    void pump(int timeout_ms);
    bool wait_for(std::string_view text, int timeout_ms);
    void send(std::string_view bytes);
    void hang_up(); // closes the caller's side: the carrier is gone
};

struct Door {
    pid_t pid = -1;
    int console = -1;         // the door's own terminal (master side)
    int console_slave = -1;   // held open too, so that nothing drawn is lost when the door exits
    std::string shown;        // every screen the console showed, row after row
    std::unique_ptr<testing_door::EmulatedTerminal> terminal; // interprets the console's output
    CallerLine* caller = nullptr;

    // Starts the door in `dir` with its arguments and extra environment ("NAME=value").
    Door(const DoorDir& dir, const std::vector<std::string>& args,
         const std::vector<std::string>& env = {}, CallerLine* line = nullptr);
    ~Door();
    // Waits until `text` has been shown on one row of the console.
    bool wait_for(std::string_view text, int timeout_ms);
    void type(std::string_view bytes); // keys at the local keyboard
    // The exit code, -1 when it did not end in time (it is killed then), 128+n for signal n.
    int wait_exit(int timeout_ms);
    void pump(int timeout_ms);
};

// The local keyboard's Alt+letter: ESC and the letter at once.
std::string alt(char letter);

} // namespace door_process
