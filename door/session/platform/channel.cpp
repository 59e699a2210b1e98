// Placeholder channel: stdio only.
#include "door/session/platform/channel.hpp"

#include <unistd.h>

namespace kit::platform {

ChannelError channel_open(Channel& ch, std::string_view, int, std::uint32_t)
{
    ch.kind = ChannelKind::stdio;
    ch.in_fd = 0;
    ch.out_fd = 1;
    return ChannelError::none;
}
void channel_write(Channel& ch, std::string_view bytes) { ch.out.append(bytes); }
bool channel_flush(Channel& ch, int)
{
    if (ch.out_fd >= 0 && !ch.out.empty())
        (void)!::write(ch.out_fd, ch.out.data(), ch.out.size());
    ch.out.clear();
    return true;
}
int channel_read(Channel&, std::uint8_t*, std::size_t) { return 0; }
bool channel_carrier(Channel& ch) { return !ch.gone; }
void channel_set_dtr(Channel&, bool) {}
void channel_hang_up(Channel&) {}
void channel_release(Channel& ch) { ch = Channel{}; }

} // namespace kit::platform
