// A UTF-8 caller: the bytes a 14-line page costs against the text with the UTF-8 lengths of its
// glyphs, one cursor move per line and its colour changes; and start to first page with Auto for
// a terminal that answers, against the same start with CP437.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/charset.hpp"
#include "support/pty_caller.hpp"

namespace {

struct Run {
    double best_ms = 1e9;
    double mean_ms = 0;
    std::size_t page_bytes = 0;
    bool ok = true;
};

// Five starts of the door with the given CallerCharset line, the caller a terminal that decodes
// UTF-8 and answers the cursor request with where its cursor stands.
Run measure(const testing_door::TempDir& dir, const std::string& charset_line)
{
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n" + charset_line);
    Run r;
    const int runs = 5;
    double sum = 0;
    for (int run = 0; run < runs; ++run) {
        // Written anew each run: the door writes back what it found ("GR" after the first).
        dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "NG"));
        testing_door::DoorProcess door;
        door.tty.emulate(testing_door::Decoding::utf8);
        auto start = std::chrono::steady_clock::now();
        if (!door.start(ZANIBUSS_BIN, {dir.path}, dir.path)) {
            r.ok = false;
            return r;
        }
        if (!door.tty.wait_for("[RETURN]", 5000)) {
            std::puts("no first page");
            r.ok = false;
            return r;
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        r.best_ms = std::min(r.best_ms, ms);
        sum += ms;
        std::size_t from = door.tty.seen.find("\x1b[2;4H");
        std::size_t to = door.tty.seen.find("\x1b[19;70H");
        r.page_bytes = to - from;
        door.tty.send("\r");
        door.tty.wait_for("[ESC]", 5000);
        door.tty.send("\x1b");
        door.wait_exit(5000);
    }
    r.mean_ms = sum / runs;
    return r;
}

} // namespace

int main()
{
    testing_door::TempDir dir;
    dir.write("ZANIBUS!.ANS", "\x1b[0m\x1b[2J\x1b[H\x1b[0;36m");
    // German text with umlauts, and a line of frame and shade glyphs of three bytes each.
    std::vector<std::string> joke = {"Ein Witz \x81" "ber vierzehn Zeilen auf der ersten Seite"};
    for (int i = 1; i <= 14; ++i)
        joke.push_back(i % 4 == 0 ? "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb \xb0\xb1\xb2\xdb\xb2\xb1\xb0 \xfe \xc8\xcd\xcd\xcd\xbc"
                                  : "Zeile " + std::to_string(i) + ": Gr\x81\xe1" "e aus M\x81nchen, sch\x94ne H\x84user, \x84\x94\x81.");
    testing_door::write_jokes(dir, {joke});

    Run utf8 = measure(dir, "CallerCharset UTF-8\r\n");
    Run cp437 = measure(dir, "");
    Run automatic = measure(dir, "CallerCharset Auto\r\n");
    if (!utf8.ok || !cp437.ok || !automatic.ok)
        return 1;

    std::size_t text = 0, moves = 0;
    for (std::size_t i = 0; i < joke.size(); ++i) {
        for (unsigned char b : joke[i])
            text += b < 0x80 ? 1 : kit::platform::cp437_glyph_utf8(b).size();
        text += 1; // the line feed
        moves += std::string("\x1b[" + std::to_string(i == 0 ? 2 : i + 3) + ";4H").size();
    }
    const std::size_t colours = std::string("\x1b[0;1;33m").size() + std::string("\x1b[36m").size();
    const std::size_t allowed = text + moves + colours;
    const double over = static_cast<double>(utf8.page_bytes) / static_cast<double>(allowed);
    std::printf("UTF-8 page bytes: %zu for %zu of text in UTF-8 + %zu of cursor moves + %zu of colours = %zu"
                " (%.3f x; goal <= 1.10 x); the same page to a CP437 caller: %zu\n",
                utf8.page_bytes, text, moves, colours, allowed, over, cp437.page_bytes);
    std::printf("start to first page: CP437 best %.1f ms (mean %.1f), Auto best %.1f ms (mean %.1f);"
                " Auto later by %.1f ms (goal <= 100 ms); Auto beyond 660 + 100 ms: %.1f ms (goal < 50 ms)\n",
                cp437.best_ms, cp437.mean_ms, automatic.best_ms, automatic.mean_ms,
                automatic.best_ms - cp437.best_ms, automatic.best_ms - 760);
    if (automatic.page_bytes != utf8.page_bytes) {
        std::printf("Auto did not find the UTF-8 terminal (%zu page bytes)\n", automatic.page_bytes);
        return 1;
    }
    const bool bytes_ok = utf8.page_bytes * 100 <= allowed * 110;
    const bool time_ok = automatic.best_ms < 660 + 100 + 50;
    return bytes_ok && time_ok ? 0 : 1;
}
