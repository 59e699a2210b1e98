// The per-node log file. Each entry is formatted whole and appended straight away, so a crash
// loses no entry already logged; an entry the disk could not take in full is cut off again, so
// the file never ends in half a line.
#include "door/kit/session/log_file.hpp"

#include <cstdio>
#include <utility>

#include "door/kit/kit_state.hpp"
#include "platform/files.hpp"

namespace kit {

namespace {

constexpr const char* weekday_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Wraps a possibly out-of-range broken-down field into 0..n-1.
int wrap(int value, int n) { return ((value % n) + n) % n; }

// A text as it may stand in the log: CR, LF and the other control characters become "?".
std::string clean_text(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            c = '?';
    }
    return out;
}

std::tm local_now(Kit& kit) { return kit.clock.local_time(kit.clock.wall_seconds()); }

bool write_entry(Kit& kit, std::string_view text)
{
    return platform::append_whole(kit.files, kit.log.fd, log_entry_line(local_now(kit), text));
}

// Opens the log for appending and writes the block's header and the kit's own first entry.
bool open_log(Kit& kit)
{
    const std::string& name = kit.session.log_file_name;
    if (name.empty())
        return false;
    platform::Fd fd = kit.files.open_to_append(name);
    if (!fd)
        return false;
    kit.log.fd = std::move(fd);
    platform::append_whole(kit.files, kit.log.fd, log_header_line(local_now(kit), kit.session.program_name));
    write_entry(kit, kit.session.user_name + " entering door");
    for (const std::string& note : kit.config.notes)
        write_entry(kit, note);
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
    return head + clean_text(program_name) + "\r\n";
}

std::string log_entry_line(const std::tm& local, std::string_view text)
{
    char stamp[32];
    // The hour keeps two columns all day: a blank before a single digit.
    std::snprintf(stamp, sizeof stamp, "> %2d:%02d:%02d  ", local.tm_hour, local.tm_min,
                  local.tm_sec);
    return stamp + clean_text(text) + "\r\n";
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

bool log_is_open(const Kit& kit) { return kit.log.fd.valid(); }

bool log_entry(Kit& kit, std::string_view text)
{
    if (kit.config.logging_disabled)
        return true;
    if (!log_is_open(kit) && !open_log(kit))
        return false;
    return write_entry(kit, text);
}

void log_event(Kit& kit, std::string_view text)
{
    if (kit.config.logging_disabled || !log_is_open(kit) || !kit.log.hooks_armed)
        return;
    write_entry(kit, text);
}

void log_close(Kit& kit, EndReason reason)
{
    if (kit.config.logging_disabled || !log_is_open(kit))
        return;
    if (kit.log.hooks_armed)
        write_entry(kit, closing_entry_text(reason));
    kit.log.fd.reset();
    kit.log.hooks_armed = false;
}

} // namespace kit
