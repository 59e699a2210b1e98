// The in-process test Kit of limits_fixture.hpp.
#include "support/limits_fixture.hpp"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "door/kit/services/input.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/services/log_file.hpp"

namespace limits_fixture {

namespace {

void throw_ended(int exit_code) { throw ProgramEnded{exit_code}; }

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

} // namespace

TestKit::TestKit(kit::KitOptions options) : kit(options)
{
    FakeTime* t = &time;
    const std::int64_t steady_base = t->steady_ms;
    const std::int64_t wall_base = t->wall_seconds;
    kit.clock.steady_ms = [t] { return t->steady_ms; };
    kit.clock.wall_seconds = [t, steady_base, wall_base] {
        return wall_base + (t->steady_ms - steady_base) / 1000;
    };
    kit.clock.local_time = [t](std::int64_t seconds) {
        if (t->use_local)
            return t->local;
        std::time_t tt = static_cast<std::time_t>(seconds);
        std::tm tm{};
        ::gmtime_r(&tt, &tm);
        return tm;
    };
    kit.clock.wait = [t](const kit::platform::WaitSources& sources, std::int64_t deadline_ms) {
        t->steady_ms = std::max(t->steady_ms, deadline_ms);
        if (t->on_wait)
            t->on_wait();
        return kit::platform::wait_for_sources(sources, 0);
    };
    kit.on_program_end = throw_ended;
    kit.session.program_name = "ZANIBUSS! V1.00";
    kit.session.user_name = "Guest User";
    kit::screen_init(kit.screen);
}

TestKit::~TestKit()
{
    if (caller_fd >= 0)
        ::close(caller_fd);
    kit::platform::channel_release(kit.channel);
}

void TestKit::connect_caller()
{
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        throw std::runtime_error("socketpair");
    set_nonblocking(sv[0]);
    set_nonblocking(sv[1]);
    std::signal(SIGPIPE, SIG_IGN); // as opening a real channel does: a caller gone is EPIPE
    kit.channel.kind = kit::platform::ChannelKind::device;
    kit.channel.in_fd = kit.channel.out_fd = sv[0];
    kit.channel.device = kit::platform::Fd(sv[0]);
    caller_fd = sv[1];
    kit.session.line_speed = kit.session.drop_line_speed = 38400;
}

void TestKit::start(int time_left)
{
    kit.session.time_left = static_cast<std::int16_t>(time_left);
    kit.session.time_left_at_start = time_left + kit.session.time_withheld;
    start_ms = kit.clock.steady_ms();
    kit.session.session_start_ms = start_ms;
    kit::start_limits(kit);
    kit.started = true;
}

int TestKit::run_until_end(std::int64_t max_ms)
{
    const std::int64_t until = time.steady_ms + max_ms;
    try {
        while (time.steady_ms < until)
            kit::pump_input(kit, std::max(1, kit::next_check_due_ms(kit)));
    } catch (const ProgramEnded& e) {
        return e.exit_code;
    }
    return -1;
}

int TestKit::ends_with(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ProgramEnded& e) {
        return e.exit_code;
    }
    return -1;
}

std::string TestKit::caller_received()
{
    if (kit.channel.kind != kit::platform::ChannelKind::none)
        kit::platform::channel_flush(kit.channel, 0);
    std::string got;
    if (caller_fd < 0)
        return got;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(caller_fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

std::string TestKit::local_screen_text() const
{
    std::string all;
    for (int r = 0; r < kit::screen_rows; ++r)
        all += kit::screen_row_text(kit.screen, r) + "\n";
    return all;
}

int count_of(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

KitWithLog::KitWithLog(kit::KitOptions options) : TestKit(options)
{
    kit.session.log_file_name = dir.file("ZANIBUS1.LOG");
    kit::log_entry(kit, "Guest User enters via BBS");
}

std::string KitWithLog::log() const { return read_file(dir.file("ZANIBUS1.LOG")); }

} // namespace limits_fixture
