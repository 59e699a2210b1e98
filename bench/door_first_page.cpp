// From start to the first joke page, with a caller that answers the cursor request at once and
// with a silent one (a terminal that answers nothing), and the bytes that page costs against
// the text, one cursor move per line and its colour changes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/pty_caller.hpp"

namespace {

struct FirstPage {
    double best_ms = 1e9;
    double mean_ms = 0;
    std::size_t page_bytes = 0;  // of the answering caller's page
    bool ok = true;
};

FirstPage measure(testing_door::TempDir& dir, bool answers, int runs)
{
    FirstPage r;
    for (int run = 0; run < runs; ++run) {
        // Written anew each run: the door writes back what it found ("GR" after the first).
        dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "NG"));
        testing_door::DoorProcess door;
        door.tty.answer_cursor_query = answers;
        const auto start = std::chrono::steady_clock::now();
        if (!door.start(ZANIBUSS_BIN, {dir.path}, dir.path)) {
            r.ok = false;
            return r;
        }
        door.tty.wait_for("\x1b[6n", 5000);
        const double query_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!door.tty.wait_for("[RETURN]", 5000)) {
            std::puts("no first page (is a drop-file reader built?)");
            r.ok = false;
            return r;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        r.best_ms = std::min(r.best_ms, ms);
        r.mean_ms += ms / runs;
        std::printf("  %s caller, run %d: %.1f ms (the door's first query after %.1f ms)\n",
                    answers ? "answering" : "silent", run + 1, ms, query_ms);
        // The page: from the title's cursor move to the end of its last line.
        const std::size_t from = door.tty.seen.find("\x1b[2;4H");
        const std::size_t to = door.tty.seen.find("\x1b[19;70H");
        if (from != std::string::npos && to != std::string::npos)
            r.page_bytes = to - from;
        door.tty.send("\r");
        door.tty.wait_for("[ESC]", 5000);
        door.tty.send("\x1b");
        door.wait_exit(5000);
    }
    return r;
}

} // namespace

int main()
{
    testing_door::TempDir dir;
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    dir.write("ZANIBUS!.ANS", "\x1b[0m\x1b[2J\x1b[H\x1b[0;36m");
    std::vector<std::string> joke = {"Ein Witz mit vierzehn Zeilen auf der ersten Seite"};
    for (int i = 1; i <= 14; ++i)
        joke.push_back("Zeile " + std::to_string(i) + ": und so weiter, bis die Seite voll ist, wie immer.");
    testing_door::write_jokes(dir, {joke});

    const FirstPage answering = measure(dir, true, 5);
    const FirstPage silent = measure(dir, false, 3);
    if (!answering.ok || !silent.ok)
        return 1;
    std::size_t text = 0, moves = 0;
    for (std::size_t i = 0; i < joke.size(); ++i) {
        text += joke[i].size() + 1;
        moves += std::string("\x1b[" + std::to_string(i == 0 ? 2 : i + 3) + ";4H").size();
    }
    const std::size_t colours = std::string("\x1b[0;1;33m").size() + std::string("\x1b[36m").size();
    const std::size_t allowed = text + moves + colours;
    const bool fast = answering.best_ms - 660 < 50;
    const bool silent_fast = silent.best_ms <= 1320 + 50;
    const bool small = answering.page_bytes <= allowed * 11 / 10;
    std::printf("answering caller, start to first page: best %.1f ms, mean %.1f ms; beyond the 660 ms RIP window: "
                "%.1f ms (goal < 50 ms)%s\n",
                answering.best_ms, answering.mean_ms, answering.best_ms - 660, fast ? "" : "   MISSED");
    std::printf("silent caller, start to first page: best %.1f ms, mean %.1f ms (goal <= 1320 + 50 ms)%s\n",
                silent.best_ms, silent.mean_ms, silent_fast ? "" : "   MISSED");
    std::printf("page bytes: %zu for %zu of text + %zu of cursor moves + %zu of colours = %zu (%.1f%% over;"
                " goal <= 10%%)%s\n", answering.page_bytes, text, moves, colours, allowed,
                100.0 * (static_cast<double>(answering.page_bytes) / static_cast<double>(allowed) - 1),
                small ? "" : "   MISSED");
    const bool ok = fast && silent_fast && small;
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
