// What the caller's terminal understands: the ANSI device-status request and the RIP query, each
// watched for 660 ms (12 ticks of the PC clock) through a three-character sliding window.
#include "door/session/kit.hpp"

#include <algorithm>
#include <cctype>

#include "door/session/kit_state.hpp"

namespace kit {

namespace {

constexpr int reply_window_ms = 660;

// The last three characters received, oldest first.
struct ReplyWindow {
    char last[3] = {};
    int count = 0;
};

void push(ReplyWindow& w, char c)
{
    if (w.count < 3) {
        w.last[w.count++] = c;
        return;
    }
    w.last[0] = w.last[1];
    w.last[1] = w.last[2];
    w.last[2] = c;
}

// The window ends in `expected` (at most its last three characters count), ignoring case.
bool ends_with(const ReplyWindow& w, std::string_view expected)
{
    std::size_t n = expected.size() < 3 ? expected.size() : 3;
    if (static_cast<std::size_t>(w.count) < n)
        return false;
    expected = expected.substr(expected.size() - n);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char got = static_cast<unsigned char>(w.last[w.count - n + i]);
        unsigned char want = static_cast<unsigned char>(expected[i]);
        if (std::toupper(got) != std::toupper(want))
            return false;
    }
    return true;
}

// After a reply has been seen its tail may still be coming in (a cursor report or "RIPSCRIP"
// and its digits, a few milliseconds a character on a slow line): it is read and dropped until
// the line has been quiet for a few character times.
void drop_reply_tail(Kit& kit)
{
    const std::uint32_t speed = kit.session.line_speed ? kit.session.line_speed : 38400;
    const int quiet_ms = std::max<int>(10, static_cast<int>(3 * 10'000 / speed));
    kit.keys.clear();
    for (int rounds = 0; rounds < 200; ++rounds) { // a caller who never stops typing ends it too
        pump_input(kit, quiet_ms);
        if (kit.keys.empty())
            return;
        kit.keys.clear();
    }
}

// Sends the query to the caller and watches the input for the reply; the window ends as soon
// as the reply has been seen. Input is discarded before and after.
bool query(Kit& kit, std::string_view request, std::string_view reply)
{
    discard_input(kit);
    send_remote(kit, request);
    ReplyWindow window;
    bool seen = false;
    const std::int64_t deadline = kit.clock.steady_ms() + reply_window_ms;
    for (;;) {
        while (!kit.keys.empty() && !seen) {
            push(window, static_cast<char>(kit.keys.front()));
            kit.keys.pop_front();
            seen = ends_with(window, reply);
        }
        std::int64_t left = deadline - kit.clock.steady_ms();
        if (seen || left <= 0)
            break;
        int wait = next_check_due_ms(kit);
        pump_input(kit, left < wait ? static_cast<int>(left) : wait);
    }
    if (seen)
        drop_reply_tail(kit);
    discard_input(kit);
    return seen;
}

} // namespace

void detect_terminal(Kit& kit)
{
    Session& s = kit.session;
    if (s.line_speed == 0) {
        s.ansi_enabled = true;
        return;
    }
    if (!s.ansi_enabled && query(kit, "\x1b[6n\r    \r", "\x1b["))
        s.ansi_enabled = true;
    settle_caller_charset(kit);
    if (!s.rip_enabled && query(kit, "\r\x1b[!\r   \r", "RIP"))
        s.rip_enabled = true;
}

} // namespace kit
