// kit_send_screen_file: choosing the file, the RIP companion, the page pause and the stop keys.
#include "door/session/screen_file.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "door/session/kit_state.hpp"
#include "door/session/platform/files.hpp"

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
    kit.output.attr_known = false;
    send_both(kit, wipe + encode_colour(kit.session, kit.output, before));
    return answer;
}

// Sends the bytes to the caller (and to the local screen unless a companion stands in for them),
// with the page pause when asked for, until the caller stops it.
void send_with_pauses(Kit& kit, std::string_view bytes, bool to_local, bool pausing)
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
        if (to_local)
            send_both(kit, piece);
        else
            send_remote(kit, piece);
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

std::vector<std::string> screen_file_extensions(const Session& s)
{
    std::vector<std::string> exts;
    if (s.rip_enabled) exts.emplace_back(".RIP");
    if (s.avatar_enabled) exts.emplace_back(".AVT");
    if (s.ansi_enabled) exts.emplace_back(".ANS");
    exts.emplace_back(".ASC");
    return exts;
}

std::vector<std::string> companion_extensions(const Session& s)
{
    std::vector<std::string> exts;
    if (s.avatar_enabled) exts.emplace_back(".AVT");
    if (s.ansi_enabled) exts.emplace_back(".ANS");
    exts.emplace_back(".ASC");
    return exts;
}

std::optional<std::string> first_existing(std::string_view base, const std::vector<std::string>& exts)
{
    for (const std::string& ext : exts) {
        std::string name = std::string(base) + ext;
        auto path = platform::find_file_nocase("", name);
        if (path && platform::is_regular_readable(*path))
            return path;
    }
    return std::nullopt;
}

std::optional<std::string> read_screen_file(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::string bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed)
        return std::nullopt;
    // Everything from the first Ctrl-Z on (a SAUCE record) is not part of the picture.
    if (std::size_t cut = bytes.find('\x1a'); cut != std::string::npos)
        bytes.resize(cut);
    return bytes;
}

bool send_screen_file(Kit& kit, std::string_view base_name)
{
    const Session& s = kit.session;
    auto path = first_existing(base_name, screen_file_extensions(s));
    std::optional<std::string> bytes;
    if (path)
        bytes = read_screen_file(*path);
    if (!bytes) {
        kit.last_error = ENOENT;
        return false;
    }
    std::string ext = path->size() >= 4 ? path->substr(path->size() - 4) : std::string();
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool rip = ext == ".RIP";
    if (rip) {
        std::optional<std::string> companion;
        if (auto cpath = first_existing(base_name, companion_extensions(s)))
            companion = read_screen_file(*cpath);
        if (companion)
            send_local(kit, *companion);
        else
            send_local(kit, std::string(rip_notice_text) + std::string(base_name) + "\r\n");
        // Below 0x80 a RIPscrip file is the script's own, controls included.
        const platform::CallerStream stream = kit.channel.charset.stream;
        kit.channel.charset.stream = platform::CallerStream::rip;
        send_with_pauses(kit, *bytes, false, false);
        kit.channel.charset.stream = stream;
    } else {
        send_with_pauses(kit, *bytes, true, s.page_pausing);
    }
    // The file set colours of its own: the next colour request sends them all.
    kit.output.attr_known = false;
    return true;
}

} // namespace kit
