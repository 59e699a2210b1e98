// The caller channel on Linux: a tty device opened raw at the line speed, the caller on standard
// input and output, or none. Carrier is the modem's CD line where there is one, else "not hung up".
#include "platform/channel.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/socket_channel.hpp"
#include "platform/terminal.hpp"

namespace kit::platform {

namespace {

bool fd_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

} // namespace

bool is_stdio_device(std::string_view device)
{
    return device.size() == 5 && ::strncasecmp(device.data(), "stdio", 5) == 0;
}

bool stdio_is_terminal() { return ::isatty(0) && ::isatty(1); }

bool channel_shares_file(const Channel& ch, int fd)
{
    struct stat other{};
    if (fd < 0 || ::fstat(fd, &other) != 0)
        return false;
    for (int own : {ch.in_fd, ch.out_fd}) {
        struct stat st{};
        if (own < 0 || ::fstat(own, &st) != 0)
            continue;
        // A terminal is one device however it was opened (its own path, /dev/pts/N, a dup).
        if (S_ISCHR(st.st_mode) && S_ISCHR(other.st_mode) && st.st_rdev == other.st_rdev)
            return true;
        // /dev/tty has a device number of its own: two terminals that are both this process's
        // controlling terminal are that one terminal.
        if (S_ISCHR(st.st_mode) && S_ISCHR(other.st_mode) && terminal_is_controlling(own) && terminal_is_controlling(fd))
            return true;
        if (st.st_dev == other.st_dev && st.st_ino == other.st_ino)
            return true;
    }
    return false;
}

ChannelError channel_open(Channel& ch, std::string_view device, std::uint32_t speed)
{
    ch = Channel{};
    if (device.empty() || is_stdio_device(device)) {
        if (!fd_open(0) || !fd_open(1))
            return ChannelError::no_method;
        ch.kind = ChannelKind::stdio;
        ch.in_fd = 0;
        ch.out_fd = 1;
        ch.terminal_raw = ::isatty(0) && terminal_make_raw(0, RawLine{});
        return ChannelError::none;
    }

    std::string path(device);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ChannelError::no_address : ChannelError::cannot_open;
    // Non-blocking, so that neither a line without carrier nor a full output queue holds the
    // door up; every read and write is preceded by poll().
    Fd device_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!device_fd)
        return ChannelError::cannot_open;
    const int fd = device_fd.get();
    // Carrier is read through TIOCMGET, not left to the driver; closing drops DTR.
    if (!::isatty(fd) || !terminal_make_raw(fd, RawLine{.speed = speed, .local_line = true, .hang_up_on_close = true}))
        return ChannelError::not_a_tty;
    use_raw_tty(ch, fd);
    ch.device = std::move(device_fd);
    return ChannelError::none;
}

void use_raw_tty(Channel& ch, int fd)
{
    ch.terminal_raw = true;
    int lines = 0;
    ch.modem_lines = ::ioctl(fd, TIOCMGET, &lines) == 0;
    ch.kind = ChannelKind::device;
    ch.in_fd = ch.out_fd = fd;
}

void channel_write(Channel& ch, std::string_view bytes)
{
    if (!ch.charset.utf8) {
        channel_write_raw(ch, bytes);
        return;
    }
    std::string converted;
    charset_encode(ch.charset, bytes, converted);
    channel_write_raw(ch, converted);
}

void channel_write_raw(Channel& ch, std::string_view bytes)
{
    if (ch.kind == ChannelKind::none || ch.gone)
        return;
    if (ch.kind == ChannelKind::socket)
        socket_channel_queue(ch, bytes);
    else
        ch.out.append(bytes);
}

bool channel_flush(Channel& ch, int timeout_ms)
{
    if (ch.out_fd < 0 || ch.gone) {
        ch.out.clear();
        return ch.kind == ChannelKind::none;
    }
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    std::size_t done = 0;
    while (done < ch.out.size()) {
        // Wait for room, then write no more than a pipe or pty always takes at once, so that a
        // caller who stops reading holds the door up for timeout_ms at most.
        int left = static_cast<int>(duration_cast<milliseconds>(deadline - steady_clock::now()).count());
        pollfd p{ch.out_fd, POLLOUT, 0};
        int r = ::poll(&p, 1, left > 0 ? left : 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        if (!(p.revents & POLLOUT)) {
            ch.gone = true; // POLLHUP, POLLERR: the caller has gone
            ch.out.clear();
            return false;
        }
        std::size_t chunk = std::min<std::size_t>(ch.out.size() - done, 1024);
        ssize_t n = ch.kind == ChannelKind::socket ? socket_channel_send(ch, ch.out.data() + done, chunk)
                                                   : ::write(ch.out_fd, ch.out.data() + done, chunk);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        ch.gone = true; // EIO, EPIPE
        ch.out.clear();
        return false;
    }
    ch.out.erase(0, done);
    return ch.out.empty();
}

namespace {

int read_raw(Channel& ch, std::uint8_t* buf, std::size_t n)
{
    if (ch.in_fd < 0 || ch.gone)
        return ch.kind == ChannelKind::none ? 0 : -1;
    if (ch.kind == ChannelKind::socket)
        return socket_channel_read(ch, buf, n);
    pollfd p{ch.in_fd, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    if (r <= 0)
        return 0;
    if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            ch.gone = true;
            return -1;
        }
        return 0;
    }
    ssize_t got = ::read(ch.in_fd, buf, n);
    if (got > 0)
        return static_cast<int>(got);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return 0;
    ch.gone = true; // end of file or EIO
    return -1;
}

} // namespace

int channel_read(Channel& ch, std::uint8_t* buf, std::size_t n)
{
    if (!ch.charset.utf8) {
        int got = read_raw(ch, buf, n);
        if (got <= 0)
            return got;
        return static_cast<int>(fold_utf8_keys(buf, static_cast<std::size_t>(got)));
    }
    // One byte of room is kept: a character left unfinished by the last read may end as a key
    // of its own when this one breaks it off.
    std::uint8_t raw[256];
    const std::size_t want = std::min(sizeof raw, n > 0 ? n - 1 : 0);
    if (want == 0)
        return 0;
    int got = read_raw(ch, raw, want);
    if (got <= 0)
        return got;
    return static_cast<int>(charset_decode(ch.charset, {raw, static_cast<std::size_t>(got)}, buf));
}

bool channel_carrier(Channel& ch)
{
    if (ch.kind == ChannelKind::none)
        return false;
    if (ch.gone)
        return false;
    if (ch.kind == ChannelKind::socket)
        return socket_channel_carrier(ch);
    if (ch.modem_lines) {
        int lines = 0;
        if (::ioctl(ch.in_fd, TIOCMGET, &lines) == 0)
            return lines & TIOCM_CAR;
    }
    return true;
}

void channel_set_dtr(Channel& ch, bool on)
{
    if (ch.kind != ChannelKind::device || !ch.modem_lines)
        return;
    int bit = TIOCM_DTR;
    ::ioctl(ch.in_fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void channel_hang_up(Channel& ch)
{
    if (ch.kind == ChannelKind::socket) {
        socket_channel_hang_up(ch);
        return;
    }
    if (ch.kind == ChannelKind::device) {
        channel_set_dtr(ch, false);
        return;
    }
    if (ch.kind == ChannelKind::stdio) {
        // Closing our side is all a program on standard input and output can do.
        if (ch.terminal_raw) {
            terminal_restore(0);
            ch.terminal_raw = false;
        }
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, 0);
            ::dup2(null_fd, 1);
            ::close(null_fd);
        }
        ch.gone = true;
    }
}

void channel_release(Channel& ch)
{
    if (ch.terminal_raw && ch.in_fd >= 0)
        terminal_restore(ch.in_fd);
    ch = Channel{}; // closes the device it opened
}

} // namespace kit::platform
