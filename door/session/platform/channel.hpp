// The caller channel: a tty device (termios, raw), the caller on standard input and output, or
// none. Output is buffered and flushed before every wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <termios.h>

namespace kit::platform {

enum class ChannelKind { none, device, stdio };

enum class ChannelError {
    none,
    no_address,   // the device does not exist
    not_a_tty,    // it exists but is not a terminal device
    cannot_open,  // rights, busy
    no_method,    // stdio asked for while stdin or stdout is closed
};

struct Channel {
    ChannelKind kind = ChannelKind::none;
    int in_fd = -1;               // read side
    int out_fd = -1;              // write side
    bool owns_fds = false;        // close them on release
    bool modem_lines = false;     // TIOCMGET works: carrier is TIOCM_CAR
    bool gone = false;            // end of file, EIO or POLLHUP seen
    bool termios_saved = false;
    termios saved{};              // restored on release
    std::string out;              // pending output
};

// Opens the channel named by `device` ("" = /dev/ttyS<port>, "stdio", or a path).
ChannelError channel_open(Channel& ch, std::string_view device, int port_number, std::uint32_t speed);
void channel_write(Channel& ch, std::string_view bytes);      // buffered
bool channel_flush(Channel& ch, int timeout_ms);              // true when everything went out
int channel_read(Channel& ch, std::uint8_t* buf, std::size_t n); // non-blocking; -1 when gone
bool channel_carrier(Channel& ch);
void channel_set_dtr(Channel& ch, bool on);
void channel_hang_up(Channel& ch);  // stdio: closes the connection
void channel_release(Channel& ch);  // restores termios, closes what it owns

} // namespace kit::platform
