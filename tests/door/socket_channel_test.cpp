// The channel on a descriptor handed down by the BBS: a telnet socket (socketpair and TCP
// loopback), a tty, and the handles that are neither and mean standard input and output.
#include "platform/channel.hpp"
#include "platform/wait.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

using namespace kit::platform;

constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WILL = '\xfb', SB = '\xfa', SE = '\xf0';
constexpr char OPT_ECHO = 1, OPT_SGA = 3, OPT_NAWS = 31;

std::string bytes(std::initializer_list<char> list) { return std::string(list); }

// Owns a descriptor for the test.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// True once fd has something to read (or has hung up) within `ms`; no clock is read, no sleep.
bool readable_within(int fd, int ms)
{
    WaitSources line;
    line.caller_in = fd;
    return wait_for_sources(line, ms).caller_in;
}

// What the peer reads until `want` bytes came (0: until the end), the line is quiet for `ms`
// or it ends.
std::string peer_read(int fd, std::size_t want = 0, int ms = 500)
{
    std::string got;
    while ((want == 0 || got.size() < want) && readable_within(fd, ms)) {
        char buf[512];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

void peer_write(int fd, const std::string& s) { ASSERT_EQ(::write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

// The door's keys until `want` came, the line is quiet for `ms` or the channel is gone.
std::string door_read(Channel& ch, std::size_t want, int ms = 500)
{
    std::string keys;
    while (keys.size() < want && readable_within(ch.in_fd, ms)) {
        std::uint8_t buf[64];
        int n = channel_read(ch, buf, sizeof buf);
        if (n < 0)
            break;
        keys.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    }
    return keys;
}

struct SocketPair : ::testing::Test {
    Fd door, peer;
    Channel ch;
    void SetUp() override
    {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        door.fd = sv[0];
        peer.fd = sv[1];
    }
    void TearDown() override { channel_release(ch); }
    void open(int comm_type) { ASSERT_EQ(channel_open_handle(ch, door.fd, comm_type, 38400), ChannelError::none); }
};

TEST_F(SocketPair, TelnetHandleOffersEchoAndSuppressGoAhead)
{
    open(2);
    EXPECT_EQ(ch.kind, ChannelKind::socket);
    EXPECT_EQ(ch.handle, door.fd);
    EXPECT_TRUE(ch.telnet);
    EXPECT_TRUE(channel_flush(ch, 1000));
    EXPECT_EQ(peer_read(peer.fd, 6), bytes({IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA}));
}

TEST_F(SocketPair, ScriptedTelnetCallerNegotiatesAndTypes)
{
    open(2);
    channel_flush(ch, 1000);
    peer_read(peer.fd, 6);

    // The caller's client answers the offer, asks for window size and types, the sequences cut
    // across its writes.
    const std::string script = bytes({IAC, DO, OPT_ECHO, IAC, DO, OPT_SGA, IAC, WILL, OPT_NAWS, 'j', '\r', '\0', IAC, IAC,
                                      IAC, SB, OPT_NAWS, 0, 80, 0, 25, IAC, SE, 'n', '\r', '\n', '\x1b'});
    const std::size_t cuts[] = {1, 5, 10, 11, 13, 15, 20, script.size()};
    std::size_t from = 0;
    std::string keys;
    for (std::size_t to : cuts) {
        peer_write(peer.fd, script.substr(from, to - from));
        from = to;
        keys += door_read(ch, 1, 30);
    }
    keys += door_read(ch, 6 - keys.size());
    EXPECT_EQ(keys, bytes({'j', '\r', IAC, 'n', '\r', '\x1b'}));

    // The acknowledgements go unanswered; the window size is refused once.
    EXPECT_TRUE(channel_flush(ch, 1000));
    EXPECT_EQ(peer_read(peer.fd, 3, 200), bytes({IAC, DONT, OPT_NAWS}));
}

TEST_F(SocketPair, Output255IsDoubledOnTelnetOnly)
{
    open(2);
    channel_write(ch, bytes({'x', IAC, 'y'}));
    EXPECT_TRUE(channel_flush(ch, 1000));
    EXPECT_EQ(peer_read(peer.fd, 10), bytes({IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA, 'x', IAC, IAC, 'y'}));
}

// A BBS that decodes telnet itself hands over a comm type 2 socket of plain data.
TEST_F(SocketPair, TelnetTypeWithoutTelnetCarriesBytesAsTheyAre)
{
    ASSERT_EQ(channel_open_handle(ch, door.fd, 2, 38400, false), ChannelError::none);
    EXPECT_EQ(ch.kind, ChannelKind::socket);
    EXPECT_FALSE(ch.telnet);
    channel_write(ch, bytes({'x', IAC, 'y'}));
    EXPECT_TRUE(channel_flush(ch, 1000));
    EXPECT_EQ(peer_read(peer.fd, 4), bytes({'x', IAC, 'y'})) << "no offer, 255 once";
    peer_write(peer.fd, bytes({IAC, 'j'}));
    EXPECT_EQ(door_read(ch, 2), bytes({IAC, 'j'}));
}

TEST_F(SocketPair, SerialTypeSocketCarriesBytesAsTheyAre)
{
    open(1);
    EXPECT_EQ(ch.kind, ChannelKind::socket);
    EXPECT_FALSE(ch.telnet);
    channel_write(ch, bytes({'x', IAC, 'y'}));
    EXPECT_TRUE(channel_flush(ch, 1000));
    EXPECT_EQ(peer_read(peer.fd, 3), bytes({'x', IAC, 'y'}));
    peer_write(peer.fd, bytes({IAC, DO, OPT_ECHO}));
    EXPECT_EQ(door_read(ch, 3), bytes({IAC, DO, OPT_ECHO}));
}

TEST_F(SocketPair, CallerClosingIsCarrierLoss)
{
    open(2);
    EXPECT_TRUE(channel_carrier(ch));
    peer_write(peer.fd, "a");
    peer.reset();
    EXPECT_FALSE(channel_carrier(ch));
    std::uint8_t buf[8];
    EXPECT_EQ(channel_read(ch, buf, sizeof buf), -1);
}

TEST_F(SocketPair, WritingToAGoneCallerNeitherKillsNorHangs)
{
    open(2);
    peer.reset();
    channel_write(ch, std::string(100000, 'z'));
    EXPECT_FALSE(channel_flush(ch, 1000)); // no SIGPIPE: the test program is still here
    EXPECT_FALSE(channel_carrier(ch));
}

TEST_F(SocketPair, HangingUpShutsTheSocketDown)
{
    open(2);
    channel_write(ch, "bye");
    EXPECT_TRUE(channel_flush(ch, 1000));
    channel_hang_up(ch);
    EXPECT_FALSE(channel_carrier(ch));
    std::string seen = peer_read(peer.fd, 0, 300);
    EXPECT_EQ(seen.substr(seen.size() - 3), "bye");
    char c;
    EXPECT_EQ(::read(peer.fd, &c, 1), 0); // end of file at the caller's side
}

TEST_F(SocketPair, TheSharedDescriptorKeepsItsFlags)
{
    int before = ::fcntl(door.fd, F_GETFL);
    open(2);
    channel_write(ch, "hello");
    channel_flush(ch, 1000);
    door_read(ch, 1, 20);
    channel_release(ch);
    EXPECT_EQ(::fcntl(door.fd, F_GETFL), before);
    EXPECT_NE(::fcntl(door.fd, F_GETFD), -1); // the BBS's descriptor is not closed
}

// A real TCP connection on the loopback, ended by a reset.
TEST(SocketChannelTcp, LoopbackSessionAndResetByPeer)
{
    Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(listener.fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener.fd, 1), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    Fd caller(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(::connect(caller.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    Fd door(::accept(listener.fd, nullptr, nullptr));
    ASSERT_GE(door.fd, 0);

    Channel ch;
    ASSERT_EQ(channel_open_handle(ch, door.fd, 2, 0), ChannelError::none);
    EXPECT_EQ(ch.kind, ChannelKind::socket);
    channel_write(ch, bytes({'\xfe', '\xff'}));
    EXPECT_TRUE(channel_flush(ch, 1000));
    EXPECT_EQ(peer_read(caller.fd, 9), bytes({IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA, '\xfe', IAC, IAC}));

    peer_write(caller.fd, bytes({'y', '\r', '\0'}));
    EXPECT_EQ(door_read(ch, 2), "y\r");

    linger hard{1, 0};
    ASSERT_EQ(::setsockopt(caller.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    caller.reset(); // RST: the door sees ECONNRESET
    EXPECT_TRUE(readable_within(door.fd, 1000));
    std::uint8_t buf[8];
    EXPECT_EQ(channel_read(ch, buf, sizeof buf), -1);
    EXPECT_FALSE(channel_carrier(ch));
    channel_release(ch);
}

// A tty that the BBS opened for the caller, at a descriptor of its own.
TEST(SocketChannelTty, SerialHandleIsTheTtyInRawMode)
{
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Fd m(master), s(slave);
    ASSERT_GT(slave, 2);
    Channel ch;
    ASSERT_EQ(channel_open_handle(ch, slave, 1, 19200), ChannelError::none);
    EXPECT_EQ(ch.kind, ChannelKind::device);
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    channel_write(ch, bytes({'a', IAC, '\n'}));
    EXPECT_TRUE(channel_flush(ch, 1000));
    EXPECT_EQ(peer_read(master, 3), bytes({'a', IAC, '\n'})); // no telnet, no LF translation
    peer_write(master, "\r");
    EXPECT_EQ(door_read(ch, 1), "\r");
    channel_release(ch);
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_TRUE(t.c_lflag & ICANON); // put back as the BBS left it
    EXPECT_NE(::fcntl(slave, F_GETFD), -1);
}

// Handles that BBS packages write when the caller is on standard input and output.
TEST(SocketChannelFallback, HandlesOfTheCallerOnStdioMeanStdio)
{
    Fd unconnected(::socket(AF_INET, SOCK_STREAM, 0));
    struct Case {
        const char* what;
        int fd;
        int comm_type;
    };
    const Case cases[] = {
        {"-1", -1, 2},
        {"standard input, as Mystic writes it", 0, 2},
        {"standard input as a serial line", 0, 1},
        {"a closed number", 1000, 2},
        {"local comm type", unconnected.fd, 0},
    };
    for (const Case& c : cases) {
        Channel ch;
        ASSERT_EQ(channel_open_handle(ch, c.fd, c.comm_type, 38400), ChannelError::none) << c.what;
        EXPECT_EQ(ch.kind, ChannelKind::stdio) << c.what;
        EXPECT_EQ(ch.in_fd, 0) << c.what;
        EXPECT_EQ(ch.out_fd, 1) << c.what;
        EXPECT_EQ(ch.handle, c.fd) << c.what;
        channel_release(ch);
    }
}

// An open handle that is not what its comm type says is refused, never taken for the caller.
TEST(SocketChannelFallback, HandleOfAnotherKindIsRefused)
{
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    Fd r(pipe_fds[0]), w(pipe_fds[1]);
    Fd file(::open("/dev/null", O_RDWR));
    Fd unconnected(::socket(AF_INET, SOCK_STREAM, 0));
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Fd m(master), s(slave);
    Fd ptmx(::open("/dev/ptmx", O_RDWR | O_NOCTTY));
    ASSERT_TRUE(ptmx.fd >= 0);
    Fd read_only_tty(::open(::ptsname(master), O_RDONLY | O_NOCTTY));
    struct Case {
        const char* what;
        int fd;
        int comm_type;
        ChannelError error;
    };
    const Case cases[] = {
        {"a pipe as a socket", r.fd, 2, ChannelError::not_a_socket_handle},
        {"a file as a socket", file.fd, 2, ChannelError::not_a_socket_handle},
        {"an unconnected socket", unconnected.fd, 2, ChannelError::not_a_socket_handle},
        {"a tty as a socket", slave, 2, ChannelError::not_a_socket_handle},
        {"a pty's master as a serial line", master, 1, ChannelError::not_a_serial_handle},
        {"/dev/ptmx as a serial line", ptmx.fd, 1, ChannelError::not_a_serial_handle},
        {"a tty open for reading only", read_only_tty.fd, 1, ChannelError::not_a_serial_handle},
        {"a pipe as a serial line", r.fd, 1, ChannelError::not_a_serial_handle},
        {"a file as a serial line", file.fd, 1, ChannelError::not_a_serial_handle},
    };
    for (const Case& c : cases) {
        ASSERT_GT(c.fd, 2) << c.what;
        Channel ch;
        EXPECT_EQ(channel_open_handle(ch, c.fd, c.comm_type, 38400), c.error) << c.what;
        EXPECT_EQ(ch.kind, ChannelKind::none) << c.what;
        channel_release(ch);
        EXPECT_NE(::fcntl(c.fd, F_GETFD), -1) << c.what; // the BBS's descriptor stays open
    }
}

} // namespace
