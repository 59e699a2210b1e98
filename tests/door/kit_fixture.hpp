// A Kit of the test's own: the caller channel on a pty pair, a virtual clock that moves on when
// the kit waits with nothing to read, and a script that answers the kit's requests.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/kit/kit_state.hpp"
#include "door/kit/start/start.hpp"
#include "support/pty_caller.hpp"

namespace testing_door {

struct KitOnPty {
    kit::Kit kit;
    PtyPair pty;
    std::int64_t now = 0;       // virtual milliseconds
    // Requests the caller answers: when `request` has come, `reply` is sent once.
    std::vector<std::pair<std::string, std::string>> script;
    std::size_t answered = 0;   // script entries done
    std::size_t scan_from = 0;  // where the next request is looked for
    // Bytes the caller sends by itself when the virtual clock reaches `at`.
    struct Timed {
        std::int64_t at;
        std::string bytes;
    };
    std::vector<Timed> timed;
    std::size_t timed_sent = 0;

    KitOnPty()
    {
        pty.master.answer_cursor_query = false;
        kit.session.line_speed = 38400;
        kit.config.serial_device = pty.slave_path;
        kit::open_caller_channel(kit);
        kit.clock.steady_ms = [this] { return now; };
        kit.clock.wall_seconds = [] { return std::int64_t{1798000000}; };
        kit.clock.wait = [this](const kit::platform::WaitSources& sources, std::int64_t deadline) {
            return wait(sources, deadline);
        };
    }
    ~KitOnPty() { kit::platform::channel_release(kit.channel); }
    KitOnPty(const KitOnPty&) = delete;
    KitOnPty& operator=(const KitOnPty&) = delete;

    kit::platform::WaitReady wait(const kit::platform::WaitSources& sources, std::int64_t deadline)
    {
        kit::platform::channel_flush(kit.channel, 1000);
        const int answers_before = pty.master.answers_sent;
        pty.master.pump(0);
        bool replied = pty.master.answers_sent != answers_before; // an emulated terminal's
        while (answered < script.size()) {
            auto at = pty.master.seen.find(script[answered].first, scan_from);
            if (at == std::string::npos)
                break;
            scan_from = at + script[answered].first.size();
            pty.master.send(script[answered].second);
            ++answered;
            replied = true;
        }
        if (timed_sent < timed.size() && timed[timed_sent].at <= deadline) {
            now = std::max(now, timed[timed_sent].at);
            pty.master.send(timed[timed_sent].bytes);
            ++timed_sent;
            replied = true;
        }
        // A reply just written needs a moment of real time to cross the pty.
        kit::platform::WaitReady ready = kit::platform::wait_for_sources(sources, replied ? 200 : 0);
        if (!ready.any())
            now = std::max(now, deadline);
        return ready;
    }

    // The caller types `bytes` before the kit looks: they are on the kit's side of the line
    // when this returns (waited for, at most a second, never slept on).
    void caller_types(std::string_view bytes)
    {
        pty.master.send(bytes);
        kit::platform::WaitSources line;
        line.caller_in = kit.channel.in_fd;
        kit::platform::wait_for_sources(line, 1000);
    }

    // What the caller received so far.
    std::string received()
    {
        kit::platform::channel_flush(kit.channel, 1000);
        pty.master.pump(20);
        return pty.master.seen;
    }
};

} // namespace testing_door
