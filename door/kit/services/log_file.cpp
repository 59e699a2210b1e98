// The per-node log file. Each entry is formatted whole and appended straight away, so a crash
// loses no entry already logged; an entry the disk could not take in full is cut off again, so
// the file never ends in half a line.
#include "door/kit/services/log_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "door/kit/kit_state.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "platform/visible_text.hpp"

namespace kit {

namespace {

constexpr const char* weekday_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Wraps a possibly out-of-range broken-down field into 0..n-1.
int wrap(int value, int n) { return ((value % n) + n) % n; }

constexpr char32_t control_pictures = 0x2400; // U+2400 to U+241F: NUL to US
constexpr char32_t delete_picture = 0x2421;

std::tm local_now(Kit& kit) { return kit.clock.local_time(kit.clock.wall_seconds()); }

void entry_lost(Kit& kit, int error)
{
    kit.log.entries_lost = true;
    kit.log.lost_error = error != 0 ? error : EIO;
}

bool write_entry(Kit& kit, std::string_view text);

// The block's opening: its header, the kit's own first entry and the notes of the reading. Until
// the header is on the disk no entry is written, so that none lands in the block before.
bool write_opening(Kit& kit)
{
    if (!platform::append_whole(kit.files, kit.log.fd, log_header_line(local_now(kit), kit.session.program_name))) {
        entry_lost(kit, errno);
        return false;
    }
    kit.log.header_written = true;
    write_entry(kit, kit.session.user_name + " entering door");
    for (const std::string& note : kit.config.notes)
        write_entry(kit, note);
    return true;
}

bool write_entry(Kit& kit, std::string_view text)
{
    if (!kit.log.header_written && !write_opening(kit))
        return false;
    if (platform::append_whole(kit.files, kit.log.fd, log_entry_line(local_now(kit), text)))
        return true;
    entry_lost(kit, errno);
    return false;
}

// Opens the log for appending and writes the block's opening.
bool open_log(Kit& kit)
{
    const std::string& name = kit.session.log_file_name;
    if (name.empty())
        return false;
    platform::Fd fd = kit.files.open_to_append(name);
    if (!fd) {
        entry_lost(kit, errno);
        return false;
    }
    kit.log.fd = std::move(fd);
    kit.log.header_written = false;
    write_opening(kit);
    kit.log.hooks_armed = true;
    return true;
}

} // namespace

std::string log_header_line(const std::tm& local, std::string_view program_name)
{
    char head[64];
    std::snprintf(head, sizeof head, "\r\n----------  %s %02d %s %02d, ",
                  weekday_names[wrap(local.tm_wday, 7)], local.tm_mday,
                  month_names[wrap(local.tm_mon, 12)], wrap(local.tm_year + 1900, 100));
    return head + log_text(program_name) + "\r\n";
}

std::string log_entry_line(const std::tm& local, std::string_view text)
{
    char stamp[32];
    // The hour keeps two columns all day: a blank before a single digit.
    std::snprintf(stamp, sizeof stamp, "> %2d:%02d:%02d  ", local.tm_hour, local.tm_min,
                  local.tm_sec);
    return stamp + log_text(text) + "\r\n";
}

std::string log_text(std::string_view cp437)
{
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x20)
            platform::append_utf8(out, control_pictures + b);
        else if (b == 0x7F)
            platform::append_utf8(out, delete_picture);
        else if (b < 0x80)
            out += c;
        else
            platform::append_utf8(out, platform::cp437_to_unicode(b));
    }
    return out;
}

std::string_view closing_entry_text(EndReason reason)
{
    switch (reason) {
    case EndReason::carrier_lost: return "Carrier lost, exiting door";
    case EndReason::hang_up: return "System operator terminating call, exiting door";
    case EndReason::time_limit: return "User's time limit expired, exiting door";
    case EndReason::inactivity: return "User keyboard inactivity time limit exceeded, exiting door";
    case EndReason::return_to_bbs: return "System operator returning user to BBS, exiting door";
    case EndReason::normal: break;
    }
    return "Exiting door";
}

bool log_is_open(const LogState& log) { return log.fd.valid(); }

bool log_entry(Kit& kit, std::string_view text)
{
    if (kit.config.logging_disabled)
        return true;
    if (!log_is_open(kit.log) && !open_log(kit))
        return false;
    return write_entry(kit, text);
}

void log_event(Kit& kit, std::string_view text)
{
    if (kit.config.logging_disabled || !log_is_open(kit.log) || !kit.log.hooks_armed)
        return;
    write_entry(kit, text);
}

void log_close(Kit& kit, EndReason reason)
{
    if (kit.config.logging_disabled || !log_is_open(kit.log))
        return;
    if (kit.log.hooks_armed)
        write_entry(kit, closing_entry_text(reason));
    kit.log.fd.reset();
    kit.log.hooks_armed = false;
    kit.log.header_written = false;
}

void log_report_lost_entries(Kit& kit)
{
    if (!kit.log.entries_lost)
        return;
    kit.log.entries_lost = false;
    std::fprintf(stderr, "%s: %s: not every entry of this session could be written: %s\n",
                 kit.session.program_name.c_str(), platform::visible_text(kit.session.log_file_name).c_str(),
                 std::strerror(kit.log.lost_error));
    std::fflush(stderr);
}

} // namespace kit
