// The caller's character set: CP437 or UTF-8 as configured, or found out after the ANSI query by
// where the cursor lands behind one multi-byte UTF-8 character.
#include "door/kit/kit_state.hpp"
#include "door/kit/screen/caller_codes.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/start/start.hpp"

namespace kit {

namespace {

// The answer ends the wait at once; a terminal behind a BBS's WebSocket or a slow link may take
// more than a second to give it, and a late answer would leave the caller a wrong character set
// for the whole session.
constexpr int probe_window_ms = 3000;

// "¢" in UTF-8: two bytes, one narrow column on a UTF-8 terminal (never double width), two
// glyphs on a CP437 one. The blanks behind the request wipe it again.
constexpr std::string_view probe = "\r\xc2\xa2\x1b[6n\r   \r";

// Reads a cursor-position report, ESC [ row ; column R, byte by byte; anything else before it
// is passed over.
struct ReportReader {
    int state = 0;  // 0 nothing, 1 ESC, 2 row digits, 3 column digits
    int row = 0, column = 0;
    bool done = false;

    void take(std::uint8_t b)
    {
        if (b == 0x1B) {
            state = 1;
            row = column = 0;
            return;
        }
        switch (state) {
        case 1: state = b == '[' ? 2 : 0; return;
        case 2:
            if (b >= '0' && b <= '9' && row < 1000) row = row * 10 + (b - '0');
            else state = b == ';' ? 3 : 0;
            return;
        case 3:
            if (b >= '0' && b <= '9' && column < 1000) column = column * 10 + (b - '0');
            else if (b == 'R') done = true;
            else state = 0;
            return;
        default: return;
        }
    }
};

// The column the cursor stands in after the probe; 0 when the terminal did not say. The answer
// is read from the caller's bytes as they come, before they are made keys.
int probe_column(Kit& kit)
{
    discard_input(kit);
    std::string answer;
    kit.caller_bytes_to = &answer;
    platform::channel_write_raw(kit.channel, probe);
    ReportReader report;
    std::size_t looked = 0;
    const std::int64_t deadline = kit.clock.steady_ms() + probe_window_ms;
    for (;;) {
        while (looked < answer.size() && !report.done)
            report.take(static_cast<std::uint8_t>(answer[looked++]));
        std::int64_t left = deadline - kit.clock.steady_ms();
        if (report.done || left <= 0)
            break;
        int wait = next_check_due_ms(kit);
        pump_input(kit, left < wait ? static_cast<int>(left) : wait);
    }
    kit.caller_bytes_to = nullptr;
    discard_input(kit);
    return report.done ? report.column : 0;
}

} // namespace

void settle_caller_charset(Kit& kit)
{
    Session& s = kit.session;
    platform::channel_set_stream(kit.channel, caller_speaks_avatar(s) ? platform::CallerStream::avatar
                                                                      : platform::CallerStream::ansi);
    bool utf8 = false;
    switch (kit.config.caller_charset) {
    case CallerCharset::cp437: break;
    case CallerCharset::utf8: utf8 = true; break;
    case CallerCharset::automatic:
        // Only a terminal that takes ANSI answers the request; the probe starts in column 1.
        if (s.line_speed != 0 && s.ansi_enabled)
            utf8 = probe_column(kit) == 2;
        break;
    }
    s.caller_utf8 = utf8 && kit.channel.kind != platform::ChannelKind::none;
    platform::channel_set_utf8(kit.channel, s.caller_utf8);
}

} // namespace kit
