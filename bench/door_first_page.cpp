// From start to the first joke page, with a caller that answers the cursor request at once and
// with a silent one (a terminal that answers nothing), against the anchor on the same kind of pty
// (bench/anchor.hpp): a program that sends the same bytes in the same pieces, with the same
// waits for the answers and the same detection windows. Door and anchor take turns, each pair
// under the same load; the goal is judged on the median of the pairs' differences, the door's
// own time beyond the waits. Also the bytes that page costs against the text, one cursor move
// per line and its colour changes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/anchor.hpp"
#include "support/pty_caller.hpp"

namespace {

constexpr double own_time_goal_ms = 5; // the door's own start-up and page beyond the anchor's

struct Session {
    double page_ms = -1;     // start to the first page's "[RETURN]"
    double query_ms = -1;    // start to the first query
    std::string output;      // everything the program sent, to its end
};

// One session of the program: the first page, RETURN, the end prompt, ESC.
bool run_session(const std::string& program, const std::vector<std::string>& args, const testing_door::TempDir& dir,
                 bool answers, Session& s)
{
    // Written anew each run: the door writes back what it found ("GR" after the first).
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "NG"));
    testing_door::DoorProcess door;
    door.tty.answer_cursor_query = answers;
    const auto start = std::chrono::steady_clock::now();
    if (!door.start(program, args, dir.path))
        return false;
    auto since = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    if (door.tty.wait_for("\x1b[6n", 5000))
        s.query_ms = since();
    if (!door.tty.wait_for("[RETURN]", 5000))
        return false;
    s.page_ms = since();
    door.tty.send("\r");
    if (!door.tty.wait_for("[ESC]", 5000))
        return false;
    door.tty.send("\x1b");
    if (!door.wait_exit(5000))
        return false;
    s.output = door.tty.seen;
    return true;
}

struct Figures {
    std::vector<double> door_ms, anchor_ms, own_ms; // per pair
    double first_query_ms = 0;                      // the door's, median
    std::size_t page_bytes = 0;                     // of the door's page
    bool ok = false;
};

// The door once to record what it sends, then pairs of door and anchor in alternating order.
Figures measure(const testing_door::TempDir& dir, bool answers, int pairs)
{
    Figures f;
    Session recorded;
    if (!run_session(bench::door_program(), {dir.path}, dir, answers, recorded)) {
        std::puts("no first page from the door (is a drop-file reader built?)");
        return f;
    }
    std::vector<bench::ReplayStep> steps;
    const std::vector<bench::ReplayCut> cuts = {
        {"\x1b[6n\r    \r", "R", 660},   // the cursor request: its answer, or the window
        {"\r\x1b[!\r   \r", "RIP", 660}, // the RIP request: the window
        {"[RETURN]", "", -1},            // the page pause: a key
        {"[ESC]", "", -1},               // the end prompt: a key
    };
    if (!bench::cut_replay(recorded.output, cuts, steps)) {
        std::puts("the door's session does not look as expected: no anchor for it");
        return f;
    }
    const std::string script = dir.file(answers ? "answering.replay" : "silent.replay");
    dir.write(answers ? "answering.replay" : "silent.replay", bench::encode_replay(steps));
    std::vector<double> queries;
    for (int pair = 0; pair < pairs; ++pair) {
        Session door, anchor;
        const bool door_first = pair % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool is_door = (turn == 0) == door_first;
            const bool ran = is_door ? run_session(bench::door_program(), {dir.path}, dir, answers, door)
                                     : run_session(ANCHOR_BIN, {"--replay", script}, dir, answers, anchor);
            if (!ran) {
                std::printf("  a %s run failed\n", is_door ? "door" : "anchor");
                return f;
            }
        }
        f.door_ms.push_back(door.page_ms);
        f.anchor_ms.push_back(anchor.page_ms);
        f.own_ms.push_back(door.page_ms - anchor.page_ms);
        queries.push_back(door.query_ms);
        std::printf("  %s caller, pair %d: door %.1f ms (its first query after %.1f ms), anchor %.1f ms: %+.1f ms\n",
                    answers ? "answering" : "silent", pair + 1, door.page_ms, door.query_ms, anchor.page_ms,
                    door.page_ms - anchor.page_ms);
    }
    f.first_query_ms = bench::median(queries);
    // The page: from the title's cursor move to the end of its last line.
    const std::size_t from = recorded.output.find("\x1b[2;4H");
    const std::size_t to = recorded.output.find("\x1b[19;70H");
    if (from != std::string::npos && to != std::string::npos)
        f.page_bytes = to - from;
    f.ok = true;
    return f;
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

    const Figures answering = measure(dir, true, 11);
    const Figures silent = measure(dir, false, 7);
    if (!answering.ok || !silent.ok) {
        std::puts("GOAL MISSED");
        return 1;
    }
    std::size_t text = 0, moves = 0;
    for (std::size_t i = 0; i < joke.size(); ++i) {
        text += joke[i].size() + 1;
        moves += std::string("\x1b[" + std::to_string(i == 0 ? 2 : i + 3) + ";4H").size();
    }
    const std::size_t colours = std::string("\x1b[0;1;33m").size() + std::string("\x1b[36m").size();
    const std::size_t allowed = text + moves + colours;
    bool ok = true;
    for (const Figures* f : {&answering, &silent}) {
        const double own = bench::median(f->own_ms);
        const bool met = own <= own_time_goal_ms;
        ok = ok && met;
        std::printf("%s caller, start to first page: door median %.1f ms (best %.1f), anchor median %.1f ms "
                    "(best %.1f); the door's own time, median of %zu pairs: %.1f ms (goal <= %.0f ms)%s; first "
                    "query after %.1f ms\n",
                    f == &answering ? "answering" : "silent", bench::median(f->door_ms),
                    *std::min_element(f->door_ms.begin(), f->door_ms.end()), bench::median(f->anchor_ms),
                    *std::min_element(f->anchor_ms.begin(), f->anchor_ms.end()), f->own_ms.size(), own,
                    own_time_goal_ms, met ? "" : "   MISSED", f->first_query_ms);
    }
    const bool small = answering.page_bytes <= allowed * 11 / 10;
    ok = ok && small;
    std::printf("page bytes: %zu for %zu of text + %zu of cursor moves + %zu of colours = %zu (%.1f%% over;"
                " goal <= 10%%)%s\n", answering.page_bytes, text, moves, colours, allowed,
                100.0 * (static_cast<double>(answering.page_bytes) / static_cast<double>(allowed) - 1),
                small ? "" : "   MISSED");
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
