// kit_send_screen_file: choosing the file, the RIP companion, the page pause and the stop keys.
#include "door/kit/screen/screen_file.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "door/kit/screen/caller_codes.hpp"
#include "door/kit/kit_state.hpp"
#include "platform/files.hpp"
#include "door/kit/screen/screen_ops.hpp"

namespace kit {

namespace {

constexpr std::size_t piece_max = 512; // bytes sent between two looks at the caller's keys

// SAUCE: a 128-byte record at the very end of a file, "SAUCE00" first; before it may stand a
// comment block, "COMNT" and 64 bytes a line, the record's byte 104 counting the lines.
constexpr std::size_t sauce_record_size = 128;
constexpr std::size_t sauce_comment_count_at = 104;
constexpr std::size_t sauce_comment_line_size = 64;
constexpr std::size_t sauce_comment_id_size = 5;
constexpr std::size_t sauce_comment_lines_max = 255;
constexpr char ctrl_z = '\x1a';

// Where the SAUCE block (comments, record) begins; the file's size when there is none.
std::size_t sauce_start(std::string_view file)
{
    if (file.size() < sauce_record_size)
        return file.size();
    const std::size_t record = file.size() - sauce_record_size;
    if (file.substr(record, 7) != "SAUCE00")
        return file.size();
    auto comments_at = [&](std::size_t lines) -> std::size_t {
        std::size_t block = sauce_comment_id_size + lines * sauce_comment_line_size;
        if (lines == 0 || block > record || file.substr(record - block, 5) != "COMNT")
            return std::string_view::npos;
        return record - block;
    };
    // The count first; writers that got it wrong still leave the block right before the record.
    std::size_t counted = static_cast<std::uint8_t>(file[record + sauce_comment_count_at]);
    if (std::size_t at = comments_at(counted); at != std::string_view::npos)
        return at;
    for (std::size_t lines = 1; lines <= sauce_comment_lines_max; ++lines)
        if (std::size_t at = comments_at(lines); at != std::string_view::npos)
            return at;
    return record;
}

// The first Ctrl-Z outside the AVATAR commands' arguments.
std::size_t avatar_end_of_file(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == 0x1A)
            return i;
        if (b == 0x19) { // ^Y character count
            i += 3;
        } else if (b == 0x16 && i + 1 < bytes.size()) {
            auto code = static_cast<std::uint8_t>(bytes[i + 1]);
            int need = screen_ops::avt_argument_count(code);
            if (code == 0x19 && i + 2 < bytes.size()) // ^V^Y n pattern... count
                need = 1 + static_cast<std::uint8_t>(bytes[i + 2]) + 1;
            i += 2 + static_cast<std::size_t>(need < 0 ? 0 : need);
        } else {
            ++i;
        }
    }
    return bytes.size();
}

// Whether the path ends in `ext` (an upper-case extension with its dot), in any case.
bool has_extension(std::string_view path, std::string_view ext)
{
    if (path.size() < ext.size())
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(path[path.size() - ext.size() + i])) != ext[i])
            return false;
    return true;
}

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

std::optional<std::string> first_existing(platform::FoundNames& found, std::string_view base,
                                          const std::vector<std::string>& exts)
{
    for (const std::string& ext : exts) {
        std::string name = std::string(base) + ext;
        auto path = platform::find_file_nocase(found, "", name);
        if (path && platform::is_regular_readable(*path))
            return path;
    }
    return std::nullopt;
}

bool is_avatar_file(std::string_view path) { return has_extension(path, ".AVT"); }

std::string_view screen_picture(std::string_view file, bool avatar)
{
    std::string_view picture = file.substr(0, sauce_start(file));
    std::size_t end = avatar ? avatar_end_of_file(picture) : picture.find(ctrl_z);
    return picture.substr(0, end);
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
    bytes.resize(screen_picture(bytes, is_avatar_file(path)).size());
    return bytes;
}

bool send_screen_file(Kit& kit, std::string_view base_name)
{
    const Session& s = kit.session;
    auto path = first_existing(kit.found_names, base_name, screen_file_extensions(s));
    std::optional<std::string> bytes;
    if (path)
        bytes = read_screen_file(*path);
    if (!bytes) {
        kit.last_error = ENOENT;
        return false;
    }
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
