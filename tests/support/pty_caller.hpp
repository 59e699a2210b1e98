// Running the door as a process for tests: a temporary door directory with jokes, screens and a
// configuration; the door on a pty (its local console, or the caller on stdio); a scripted caller
// on a pty that answers the ANSI cursor-position request unless told to stay silent, and records
// every byte it receives; the door's console read through libvterm, screen after screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/vterm_screen.hpp"

namespace testing_door {

// A directory that lives as long as the value.
using testing_files::TempDir;

// Writes zanibus!.dat and zanibus!.idx: every joke a list of lines, title first, each line
// stored shifted with its line feed unshifted.
void write_jokes(const TempDir& dir, const std::vector<std::vector<std::string>>& jokes);

// A DOOR.SYS of 52 lines for a remote caller: name, node, speed, minutes left, graphics.
std::string door_sys(std::string_view user, int node, int speed, int minutes, std::string_view graphics);

// One end of a pty that a scripted caller (or a watcher of the local console) reads and writes.
// Given a terminal (emulate), it shows what it receives decoded as UTF-8 or CP437 and answers
// ESC[6n with where that terminal's cursor really stands; without one it answers ESC[1;1R.
struct PtyEnd {
    int fd = -1;               // the master side
    std::string seen;          // every byte received so far
    bool answer_cursor_query = true; // reply ESC[row;colR to each ESC[6n
    std::size_t scanned = 0;   // how far `seen` has been looked at for requests
    int queries_seen = 0;      // ESC[6n requests received
    bool closed = false;       // the other side went away
    std::shared_ptr<EmulatedTerminal> terminal; // the caller's screen, when emulated
    int answers_sent = 0;      // replies the terminal sent

    // Shows what arrives from now on on a terminal of its own.
    void emulate(Decoding decoding, int rows = 25, int cols = 80);

    // Reads what arrives for up to ms milliseconds (answering requests as they come).
    void pump(int ms);
    // Reads until something arrives (then what is already there too), for up to ms milliseconds;
    // whether anything came.
    bool pump_some(int ms);
    // Pumps until `text` occurs in seen at or after `from`; false on timeout.
    bool wait_for(std::string_view text, int timeout_ms, std::size_t from = 0);
    void send(std::string_view bytes);
    void close_end();

private:
    bool pump_until(int ms, bool first_bytes);
};

// A pty pair of our own: the master for the test, the slave's path for the door's SerialDevice.
struct PtyPair {
    PtyEnd master;
    int slave_fd = -1;         // kept open so the pty stays until the test ends
    std::string slave_path;
    PtyPair();
    ~PtyPair();
};

// The door (or another program) run on a fresh pty as its controlling terminal.
struct DoorProcess {
    pid_t pid = -1;
    PtyEnd tty;                // the pty master: the door's standard input and output
    int exit_status = -1;      // exit code, or 128 + signal
    bool exited = false;
    std::vector<int> inherited; // descriptors the door keeps (a BBS hands a socket over this way)

    // Set before start():
    PtyEnd* line = nullptr;     // a caller's line, pumped (its requests answered) with the pty
    bool hold_tty = false;      // keep the pty's other side open too: nothing drawn is lost at the exit
    bool watch_screens = false; // read the pty through libvterm into `shown`

    // With watch_screens: every screen the pty showed, row after row, taken before each erase of
    // the display and before each exit from the alternate screen, and after each pump.
    std::string shown;

    // Starts `program` with args in `dir` on an 80 x 25 pty; env entries "NAME=value" added.
    bool start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
               const std::vector<std::string>& env = {}, int rows = 25, int cols = 80);
    // Pumps the pty (and the line) for up to ms milliseconds.
    void pump(int ms);
    // Reads until something arrives (then what is already there too), for up to ms milliseconds;
    // whether anything came.
    bool pump_some(int ms);
    // Pumps until `text` has been shown on one row of a screen; false on timeout.
    bool wait_shown(std::string_view text, int timeout_ms);
    // With watch_screens: the terminal that reads the pty, as it stands now.
    const EmulatedTerminal* console() const { return terminal_.get(); }
    // With watch_screens: gives the pty (and its terminal) a new size; the door gets SIGWINCH.
    void resize(int rows, int cols);
    // Pumps the pty until the process has exited; false on timeout.
    bool wait_exit(int timeout_ms);
    ~DoorProcess();

private:
    int tty_slave_ = -1;
    int rows_ = 25;
    std::unique_ptr<EmulatedTerminal> terminal_;
    std::size_t fed_ = 0; // how much of tty.seen the terminal has been given
    void feed_screens();
};

} // namespace testing_door
