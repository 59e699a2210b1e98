// The caller on a descriptor handed down by the BBS: a connected socket speaking telnet, or a tty
// that the BBS opened. Anything else is the caller on standard input and output.
#include "platform/socket_channel.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/terminal.hpp"

namespace kit::platform {

namespace {

bool is_open(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

bool is_connected_socket(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    int type = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM)
        return false;
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) == 0;
}

// A tty the door may use as a caller's line: open for reading and writing, and the line's own
// side, never a pty's master, whose other side is some other program's terminal.
bool is_usable_tty(int fd)
{
    if (!::isatty(fd))
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) != O_RDWR)
        return false;
    unsigned pty_number = 0;
    if (::ioctl(fd, TIOCGPTN, &pty_number) == 0)
        return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return false;
    constexpr unsigned ptmx_major = 5, ptmx_minor = 2, bsd_pty_master_major = 2;
    if (major(st.st_rdev) == bsd_pty_master_major ||
        (major(st.st_rdev) == ptmx_major && minor(st.st_rdev) == ptmx_minor))
        return false;
    return true;
}

// A tty the BBS opened for the caller: raw 8N1, its speed left as the BBS set it.
ChannelError open_tty_handle(Channel& ch, int fd)
{
    if (!terminal_make_raw(fd, RawLine{.one_stop_bit = false, .local_line = true}))
        return ChannelError::not_a_tty;
    use_raw_tty(ch, fd);
    return ChannelError::none;
}

} // namespace

ChannelError channel_open_handle(Channel& ch, int fd, int comm_type, std::uint32_t speed, bool speak_telnet)
{
    ch = Channel{};
    // Standard input and output named as the handle are the caller there.
    if ((comm_type == 1 || comm_type == 2) && fd > 2 && is_open(fd)) {
        if (comm_type == 2 || is_connected_socket(fd)) {
            if (!is_connected_socket(fd))
                return ChannelError::not_a_socket_handle;
            ch.kind = ChannelKind::socket;
            ch.in_fd = ch.out_fd = ch.handle = fd;
            ch.telnet = comm_type == 2 && speak_telnet;
            if (ch.telnet)
                telnet_offer(ch.telnet_state, ch.out);
            return ChannelError::none;
        }
        if (!is_usable_tty(fd))
            return ChannelError::not_a_serial_handle;
        ChannelError e = open_tty_handle(ch, fd);
        ch.handle = fd;
        return e;
    }
    ChannelError e = channel_open(ch, "stdio", speed);
    ch.handle = fd;
    return e;
}

int socket_channel_read(Channel& ch, std::uint8_t* buf, std::size_t n)
{
    if (ch.gone || ch.in_fd < 0)
        return -1;
    ssize_t got = ::recv(ch.in_fd, buf, n, MSG_DONTWAIT);
    if (got == 0) {
        ch.gone = true; // the caller closed the connection
        return -1;
    }
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        ch.gone = true; // ECONNRESET and the like
        return -1;
    }
    if (!ch.telnet)
        return static_cast<int>(got);
    std::size_t keys = telnet_decode(ch.telnet_state, {buf, static_cast<std::size_t>(got)},
                                     {buf, static_cast<std::size_t>(got)}, ch.out);
    return static_cast<int>(keys);
}

void socket_channel_queue(Channel& ch, std::string_view bytes)
{
    if (ch.telnet)
        telnet_encode(bytes, ch.out);
    else
        ch.out.append(bytes);
}

ssize_t socket_channel_send(Channel& ch, const char* data, std::size_t n)
{
    return ::send(ch.out_fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool socket_channel_carrier(Channel& ch)
{
    if (ch.gone)
        return false;
    pollfd p{ch.in_fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)))
        ch.gone = true;
    return !ch.gone;
}

void socket_channel_hang_up(Channel& ch)
{
    if (ch.in_fd >= 0)
        ::shutdown(ch.in_fd, SHUT_RDWR);
    ch.gone = true;
    ch.out.clear();
}

} // namespace kit::platform
