// Bytes to the caller and to the local screen model.
#include "door/kit/services/send.hpp"

#include "door/kit/kit_state.hpp"
#include "door/kit/screen/caller_codes.hpp"
#include "door/kit/services/input.hpp"

namespace kit {

namespace {

constexpr std::size_t caller_output_bound = 16384; // bytes held for the caller at most, about
constexpr int caller_output_wait_ms = 10'000;       // waited for room at most, per send

} // namespace

void send_remote(Kit& kit, std::string_view bytes)
{
    if (kit.session.line_speed == 0)
        return;
    platform::channel_write(kit.channel, bytes);
    // The buffer stays bounded when the caller reads slowly; the wait for room serves the
    // local keyboard and the checks meanwhile.
    if (kit.channel.out.size() >= caller_output_bound)
        drain_caller_output(kit, caller_output_bound / 2, caller_output_wait_ms);
}

void send_local(Kit& kit, std::string_view bytes)
{
    show_local(kit, bytes, caller_speaks_avatar(kit.session));
}

void show_local(Kit& kit, std::string_view bytes, bool avatar)
{
    screen_set_avatar(kit.screen, avatar);
    screen_feed(kit.screen, bytes);
}

void send_both(Kit& kit, std::string_view bytes)
{
    if (bytes.empty())
        return;
    send_remote(kit, bytes);
    send_local(kit, bytes);
}

} // namespace kit
