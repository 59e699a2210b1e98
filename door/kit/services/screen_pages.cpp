// kit_send_screen_file: choosing the file, the RIP companion, the page pause and the stop keys.
#include "door/kit/services/screen_pages.hpp"

#include <optional>
#include <string>

#include "door/kit/kit_state.hpp"
#include "door/kit/screen/caller_codes.hpp"
#include "door/kit/screen/screen_file.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/services/send.hpp"

namespace kit {

namespace {

constexpr std::size_t piece_max = 512; // bytes sent between two looks at the caller's keys

bool is_stop_key(std::uint8_t k) { return k == 3 || k == 11 || k == 24 || k == 's' || k == 'S'; }

// Looks at the keys typed so far: a stop key ends the sending (true), P holds it until the next
// key. Other keys stay queued for the door.
bool stopped_by_caller(Kit& kit)
{
    pump_input(kit, 0);
    for (auto it = kit.keys.begin(); it != kit.keys.end(); ++it) {
        if (is_stop_key(*it)) {
            kit.keys.erase(it);
            return true;
        }
        if (*it == 'p' || *it == 'P') {
            kit.keys.erase(it);
            wait_key_for(kit, -1);
            return false;
        }
    }
    return false;
}

enum class PageAnswer { go_on, stop, non_stop };

// The end-of-page prompt in PagePromptColour, erased again after the answer.
PageAnswer page_pause(Kit& kit)
{
    std::uint8_t colour = kit.config.page_prompt_colour ? kit.config.page_prompt_colour : 0x0F;
    std::uint8_t before = kit.screen.attr;
    std::string prompt = encode_colour(kit.session, kit.output, colour) + page_prompt_text;
    send_both(kit, prompt);
    PageAnswer answer = PageAnswer::go_on;
    for (;;) {
        int key = wait_key_for(kit, -1);
        if (key == 'y' || key == 'Y' || key == '\r' || key == '\n' || key == ' ')
            break;
        if (key == 'n' || key == 'N' || is_stop_key(static_cast<std::uint8_t>(key))) {
            answer = PageAnswer::stop;
            break;
        }
        if (key == '=') {
            answer = PageAnswer::non_stop;
            break;
        }
    }
    std::string wipe = "\r" + std::string(std::string_view(page_prompt_text).size(), ' ') + "\r";
    output_forget_colour(kit.output);
    send_both(kit, wipe + encode_colour(kit.session, kit.output, before));
    return answer;
}

// Sends the bytes to the caller (and to the local screen unless a companion stands in for them,
// AVATAR commands read there as `avatar` says), with the page pause when asked for, until the
// caller stops it.
void send_with_pauses(Kit& kit, std::string_view bytes, bool to_local, bool avatar, bool pausing)
{
    int lines = 2;
    const int page = kit.session.screen_length;
    while (!bytes.empty()) {
        std::size_t n = bytes.find('\n');
        n = n == std::string_view::npos ? bytes.size() : n + 1;
        if (n > piece_max)
            n = piece_max;
        std::string_view piece = bytes.substr(0, n);
        bytes.remove_prefix(n);
        send_remote(kit, piece);
        if (to_local)
            show_local(kit, piece, avatar);
        if (stopped_by_caller(kit))
            return;
        if (pausing && piece.back() == '\n' && ++lines == page) {
            lines = 2;
            PageAnswer a = page_pause(kit);
            if (a == PageAnswer::stop)
                return;
            if (a == PageAnswer::non_stop)
                pausing = false;
        }
    }
}

} // namespace

bool send_screen_file(Kit& kit, std::string_view base_name)
{
    const Session& s = kit.session;
    auto path = first_existing(kit.found_names, base_name, screen_file_extensions(s));
    std::optional<std::string> bytes;
    if (path)
        bytes = read_screen_file(*path);
    if (!bytes)
        return false;
    const bool rip = has_extension(*path, ".RIP");
    // An .AVT file is AVATAR on the local screen; any other file as the caller's terminal reads it.
    const bool speaks_avatar = caller_speaks_avatar(s);
    if (rip) {
        std::optional<std::string> companion;
        auto cpath = first_existing(kit.found_names, base_name, companion_extensions(s));
        if (cpath)
            companion = read_screen_file(*cpath);
        if (companion)
            show_local(kit, *companion, speaks_avatar || is_avatar_file(*cpath));
        else
            send_local(kit, std::string(rip_notice_text) + std::string(base_name) + "\r\n");
        // Below 0x80 a RIPscrip file is the script's own, controls included.
        const platform::CallerStream stream = platform::channel_stream(kit.channel);
        platform::channel_set_stream(kit.channel, platform::CallerStream::rip);
        send_with_pauses(kit, *bytes, false, false, false);
        platform::channel_set_stream(kit.channel, stream);
    } else {
        const bool avatar = speaks_avatar || is_avatar_file(*path);
        std::string sent = encode_clears(s, *bytes, avatar);
        // A plain-text screen to a caller with colours: grey on black named, not left to the
        // terminal's own default colours.
        if (has_extension(*path, ".ASC")) {
            output_forget_colour(kit.output);
            sent.insert(0, encode_colour(s, kit.output, 0x07));
        }
        send_with_pauses(kit, sent, true, avatar, s.page_pausing);
    }
    // The file set colours of its own: the next colour request sends them all.
    output_forget_colour(kit.output);
    return true;
}

} // namespace kit
