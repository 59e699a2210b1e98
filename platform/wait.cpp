// The wait in poll(): one entry per descriptor, the caller's line and its room merged when they
// are one descriptor.
#include "platform/wait.hpp"

#include <poll.h>

#include "platform/signals.hpp"

namespace kit::platform {

namespace {

struct Entries {
    pollfd fds[4]{};
    nfds_t count = 0;

    // The entry for fd, added when it is not there yet.
    pollfd& entry(int fd)
    {
        for (nfds_t i = 0; i < count; ++i)
            if (fds[i].fd == fd)
                return fds[i];
        fds[count] = pollfd{fd, 0, 0};
        return fds[count++];
    }

    short revents(int fd) const
    {
        for (nfds_t i = 0; fd >= 0 && i < count; ++i)
            if (fds[i].fd == fd)
                return fds[i].revents;
        return 0;
    }
};

constexpr short failed = POLLHUP | POLLERR | POLLNVAL;

} // namespace

WaitReady wait_for_sources(const WaitSources& sources, int timeout_ms)
{
    Entries e;
    if (sources.caller_in >= 0)
        e.entry(sources.caller_in).events |= POLLIN;
    if (sources.caller_room >= 0)
        e.entry(sources.caller_room).events |= POLLOUT;
    if (sources.keyboard >= 0)
        e.entry(sources.keyboard).events |= POLLIN;
    const int signal_fd = sources.signals ? signals_fd() : -1;
    if (signal_fd >= 0)
        e.entry(signal_fd).events |= POLLIN;

    WaitReady ready;
    const int r = ::poll(e.fds, e.count, timeout_ms < 0 ? 0 : timeout_ms);
    if (r <= 0) {
        ready.timed_out = r == 0; // else a signal came: its event, if any, is read next
        return ready;
    }
    const short in = e.revents(sources.caller_in), room = e.revents(sources.caller_room),
                keys = e.revents(sources.keyboard);
    ready.caller_in = sources.caller_in >= 0 && (in & (POLLIN | failed));
    ready.caller_room = sources.caller_room >= 0 && (room & (POLLOUT | failed));
    ready.keyboard = sources.keyboard >= 0 && (keys & (POLLIN | failed));
    ready.keyboard_gone = sources.keyboard >= 0 && (keys & failed);
    ready.signals = signal_fd >= 0 && (e.revents(signal_fd) & POLLIN);
    return ready;
}

} // namespace kit::platform
