// Opening the caller's channel: the device the configuration names, the descriptor DOOR32.SYS
// hands down, or standard input and output; each way it can fail has its own fatal message.
#include <string>

#include "door/kit/config/text_fields.hpp"
#include "door/kit/kit_state.hpp"
#include "door/kit/start/start.hpp"

namespace kit {

namespace {

// Synchronet hands a door a loopback socket with the caller's telnet already decoded, and
// escapes what the door sends: telnet of the door's own would reach the caller as data.
bool bbs_decodes_telnet(std::string_view software)
{
    return upper_ascii(software).starts_with("SYNCHRONET");
}

bool socket_speaks_telnet(const Kit& kit)
{
    switch (kit.config.socket_telnet) {
    case SocketTelnet::yes: return true;
    case SocketTelnet::no: return false;
    case SocketTelnet::automatic: break;
    }
    return !bbs_decodes_telnet(kit.drop.door32_software);
}

} // namespace

void open_caller_channel(Kit& kit)
{
    using platform::ChannelError;
    // A locked speed (anything but 1, which means no lock) replaces the drop file's.
    std::uint32_t speed = kit.config.locked_bps > 1 ? kit.config.locked_bps : kit.session.line_speed;
    // Without a device in the configuration, the descriptor that DOOR32.SYS names is the caller,
    // and otherwise standard input and output, as BBS packages run native doors on a pty. A
    // serial line is always named.
    const std::string& device = kit.config.serial_device;
    const bool handed_down = device.empty() && kit.session.drop_file_type == DropFileType::door32;
    ChannelError opened =
        handed_down ? platform::channel_open_handle(kit.channel, kit.drop.door32_handle, kit.drop.door32_comm_type, speed,
                                                     socket_speaks_telnet(kit))
                    : platform::channel_open(kit.channel, device.empty() ? "stdio" : device, speed);
    switch (opened) {
    case ChannelError::none: return;
    case ChannelError::no_address: fatal_start_up(kit, "Serial port address is unknown, cannot continue.");
    case ChannelError::not_a_tty: fatal_start_up(kit, "No UART at specified port address, cannot continue.\n");
    case ChannelError::cannot_open: fatal_start_up(kit, "Unable to access serial port, cannot continue.\n");
    case ChannelError::no_method: fatal_start_up(kit, "No method of accessing serial port, cannot continue.\n");
    case ChannelError::not_a_serial_handle:
        fatal_start_up(kit, "DOOR32.SYS handle " + std::to_string(kit.drop.door32_handle) +
                                " is not a serial line the door may use, cannot continue.");
    case ChannelError::not_a_socket_handle:
        fatal_start_up(kit, "DOOR32.SYS handle " + std::to_string(kit.drop.door32_handle) +
                                " is not a connected socket, cannot continue.");
    }
}

} // namespace kit
