// What the caller's terminal understands: the ANSI device-status request and the RIP query, each
// watched for 660 ms (12 ticks of the PC clock) through a three-character sliding window over
// the caller's bytes as they came (not as keys), and the rest of a reply taken whole.
#include <algorithm>
#include <cctype>

#include "door/kit/kit_state.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/services/send.hpp"
#include "door/kit/start/start.hpp"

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

// What a terminal's answer looks like after the part that the window matched.
enum class ReplyForm {
    cursor_report, // ESC "[": row ";" column and a final letter ("R")
    rip_version,   // "RIP": "SCRIP" and six digits of version
};

enum class ReplyRest { more, whole_or_nul, whole, other };

// Where the bytes after the matched part stand: still on their way, the whole reply (perhaps
// with a NUL still to come), or not part of a reply at all.
ReplyRest reply_rest(ReplyForm form, std::string_view rest)
{
    if (form == ReplyForm::cursor_report) {
        for (char c : rest) {
            unsigned char b = static_cast<unsigned char>(c);
            if (b >= 0x40 && b <= 0x7E)
                return ReplyRest::whole;
            if (b < 0x20 || b > 0x3F)
                return ReplyRest::other;
        }
        return ReplyRest::more;
    }
    // "RIPSCRIP015400": version 01, revision 54, and 00. One terminal program ends it with a NUL,
    // which may come in a read of its own.
    constexpr std::string_view letters = "SCRIP";
    constexpr std::size_t length = letters.size() + 6;
    for (std::size_t i = 0; i < rest.size() && i < length; ++i) {
        unsigned char b = static_cast<unsigned char>(rest[i]);
        bool fits = i < letters.size() ? std::toupper(b) == letters[i] : std::isdigit(b) != 0;
        if (!fits)
            return ReplyRest::other;
    }
    if (rest.size() < length)
        return ReplyRest::more;
    return rest.size() == length ? ReplyRest::whole_or_nul : ReplyRest::whole;
}

// After the window has matched, the rest of the reply may still be on its way, in pieces tens
// of milliseconds apart on a slow line or through a BBS's pty: it is taken until it is whole,
// something else comes, or the line has been quiet for a while.
void take_rest_of_reply(Kit& kit, const std::string& bytes, std::size_t from, ReplyForm form)
{
    const std::uint32_t speed = kit.session.line_speed ? kit.session.line_speed : 38400;
    const int quiet_ms = std::max<int>(150, static_cast<int>(10 * 10'000 / speed));
    const std::int64_t give_up_at = kit.clock.steady_ms() + reply_window_ms;
    std::int64_t last_arrival = kit.clock.steady_ms();
    std::size_t had = bytes.size();
    for (;;) {
        const ReplyRest rest = reply_rest(form, std::string_view(bytes).substr(from));
        if (rest != ReplyRest::more && rest != ReplyRest::whole_or_nul)
            return;
        const std::int64_t now = kit.clock.steady_ms();
        if (bytes.size() != had) {
            had = bytes.size();
            last_arrival = now;
        }
        const std::int64_t left = std::min(last_arrival + quiet_ms, give_up_at) - now;
        if (left <= 0 || bytes.size() >= 256)
            return;
        pump_input(kit, static_cast<int>(std::min<std::int64_t>(left, next_check_due_ms(kit))));
    }
}

// The caller's bytes taken as they come, not as keys, for as long as it lives.
struct CallerBytes {
    Kit& kit;
    std::string bytes;
    explicit CallerBytes(Kit& k) : kit(k) { kit.caller_bytes_to = &bytes; }
    ~CallerBytes() { kit.caller_bytes_to = nullptr; }
    CallerBytes(const CallerBytes&) = delete;
    CallerBytes& operator=(const CallerBytes&) = delete;
};

// Sends the query to the caller and watches what comes back for the reply; the window ends as
// soon as the reply has been seen, and its rest is taken with it. Input is discarded before and
// after.
bool query(Kit& kit, std::string_view request, std::string_view reply, ReplyForm form)
{
    discard_input(kit);
    bool seen = false;
    {
        CallerBytes answer(kit);
        send_remote(kit, request);
        ReplyWindow window;
        std::size_t looked = 0;
        const std::int64_t deadline = kit.clock.steady_ms() + reply_window_ms;
        for (;;) {
            while (looked < answer.bytes.size() && !seen) {
                push(window, answer.bytes[looked++]);
                seen = ends_with(window, reply);
            }
            std::int64_t left = deadline - kit.clock.steady_ms();
            if (seen || left <= 0)
                break;
            int wait = next_check_due_ms(kit);
            pump_input(kit, left < wait ? static_cast<int>(left) : wait);
        }
        if (seen)
            take_rest_of_reply(kit, answer.bytes, looked, form);
    }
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
    if (!s.ansi_enabled && query(kit, "\x1b[6n\r    \r", "\x1b[", ReplyForm::cursor_report))
        s.ansi_enabled = true;
    settle_caller_charset(kit);
    if (!s.rip_enabled && query(kit, "\r\x1b[!\r   \r", "RIP", ReplyForm::rip_version))
        s.rip_enabled = true;
}

} // namespace kit
