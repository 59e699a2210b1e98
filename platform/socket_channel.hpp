// The socket caller's side of the channel: what channel.cpp calls when the channel is a socket
// handed down by the BBS. Reads and writes never change the descriptor's flags, which the BBS
// shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/types.h>

#include "platform/channel.hpp"

namespace kit::platform {

// Non-blocking read of the caller's keys, telnet commands taken out and answered; -1 when gone.
int socket_channel_read(Channel& ch, std::uint8_t* buf, std::size_t n);
// Queues bytes for the caller, 255 doubled when the telnet layer is on.
void socket_channel_queue(Channel& ch, std::string_view bytes);
// Sends what it can at once, without SIGPIPE; as write(2).
ssize_t socket_channel_send(Channel& ch, const char* data, std::size_t n);
// The caller is there until the connection ends.
bool socket_channel_carrier(Channel& ch);
// Ends the connection: shutdown(2) both ways, so the BBS sees the caller gone.
void socket_channel_hang_up(Channel& ch);

} // namespace kit::platform
