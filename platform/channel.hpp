// The caller channel: a tty device (termios, raw), the caller on standard input and output, or
// none. Output is buffered and flushed before every wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/charset.hpp"
#include "platform/fd.hpp"
#include "platform/telnet.hpp"

namespace kit::platform {

// socket: a connected socket handed down by the BBS (DOOR32.SYS), with the telnet layer.
enum class ChannelKind { none, device, stdio, socket };

enum class ChannelError {
    none,
    no_address,   // the device does not exist
    not_a_tty,    // it exists but is not a terminal device
    cannot_open,  // rights, busy
    no_method,    // stdio asked for while stdin or stdout is closed
    not_a_serial_handle, // DOOR32.SYS comm type 1: the handle is no tty the door may use
    not_a_socket_handle, // DOOR32.SYS comm type 2: the handle is no connected socket
};

// Moves, never copies: it owns the device it opened.
struct Channel {
    ChannelKind kind = ChannelKind::none;
    Fd device;                    // the tty this channel opened, closed with it; standard input
                                  // and output and the BBS's descriptor are never closed
    int in_fd = -1;               // read side
    int out_fd = -1;              // write side
    bool modem_lines = false;     // TIOCMGET works: carrier is TIOCM_CAR
    bool gone = false;            // end of file, EIO or POLLHUP seen
    bool terminal_raw = false;    // its terminal put into raw mode: put back on release
    std::string out;              // pending output
    int handle = -1;              // the inherited descriptor of DOOR32.SYS, -1 when none
    bool telnet = false;          // socket: telnet commands taken out of input, 255 doubled
    TelnetState telnet_state;     // socket: the decoder's place between reads
    CharsetState charset;         // the caller's character set: CP437 as it is, or UTF-8
};

// Opens the channel named by `device`: "stdio" (or "", the default), or a tty device's path.
ChannelError channel_open(Channel& ch, std::string_view device, std::uint32_t speed);
// The device name that means the caller on standard input and output, in any case.
bool is_stdio_device(std::string_view device);
// Standard input and output are both open and both a terminal.
bool stdio_is_terminal();
// The channel reads or writes the same file (the same terminal) as descriptor fd.
bool channel_shares_file(const Channel& ch, int fd);
// Opens the descriptor that the BBS handed down (DOOR32.SYS comm type 1 a tty, 2 a connected
// socket). Comm type 0, a handle of -1 to 2 or one that is not open means the caller is on
// standard input and output, as BBS packages on Linux write those values. An open handle that is
// not what its comm type says (a pty's master, a pipe, a file, a tty for comm type 2) is refused:
// a BBS may leak other nodes' descriptors into the door. A comm type 2 socket speaks telnet unless
// speak_telnet is false: a BBS that decodes telnet itself passes plain data.
ChannelError channel_open_handle(Channel& ch, int fd, int comm_type, std::uint32_t speed,
                                 bool speak_telnet = true);
// A tty already in raw mode as the caller's line: both directions, carrier through the modem
// lines where it has them. The channel does not own it.
void use_raw_tty(Channel& ch, int fd);
void channel_write(Channel& ch, std::string_view bytes);      // buffered, in the caller's charset; the kit bounds the buffer
void channel_write_raw(Channel& ch, std::string_view bytes);  // buffered, bytes as they are
bool channel_flush(Channel& ch, int timeout_ms);              // true when everything went out
// Non-blocking; -1 when gone. The caller's keys in CP437 (with UTF-8, n must be 2 or more).
int channel_read(Channel& ch, std::uint8_t* buf, std::size_t n);
bool channel_carrier(Channel& ch);
void channel_set_dtr(Channel& ch, bool on);
void channel_hang_up(Channel& ch);  // stdio: closes the connection
void channel_release(Channel& ch);  // restores termios, closes what it owns
// The caller's stream (which controls pass as they are) and whether glyphs go out as UTF-8.
inline CallerStream channel_stream(const Channel& ch) { return ch.charset.stream; }
inline void channel_set_stream(Channel& ch, CallerStream stream) { ch.charset.stream = stream; }
inline void channel_set_utf8(Channel& ch, bool utf8) { ch.charset.utf8 = utf8; }

} // namespace kit::platform
