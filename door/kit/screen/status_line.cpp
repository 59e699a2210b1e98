// The status line on the local screen's two rows below the caller's: the caller (page 0), the
// system operator's keys (page 1), the terminal and drop file (page 2); page 8 shows none.
#include "door/kit/screen/status_line.hpp"

#include <algorithm>
#include <string>

#include "door/kit/screen/screen_ops.hpp"
#include "door/kit/session.hpp"

namespace kit {

namespace {

constexpr std::uint8_t label_attr = 0x70; // black on light grey
constexpr std::uint8_t value_attr = 0x71; // blue on light grey
constexpr std::uint8_t key_attr = 0x74;   // red on light grey
constexpr std::uint8_t status_blank = 0x70;

// Builds one status row from left to right in runs of one attribute, cut at column 80.
struct StatusRow {
    LocalScreen& s;
    int row;      // 1-based
    int col = 1;  // next column to write

    StatusRow& text(std::string_view t, std::uint8_t attr)
    {
        screen_put_text(s, row, col, t, attr);
        col += static_cast<int>(std::min<std::size_t>(t.size(), screen_columns + 1));
        return *this;
    }
    // A value padded with blanks to a fixed width, so that what follows keeps its column; a value
    // that fills the width is followed by one blank all the same, so that it never runs into the
    // next label.
    StatusRow& field(std::string_view t, std::size_t width, std::uint8_t attr = value_attr)
    {
        std::string v(t.substr(0, width));
        v.resize(width, ' ');
        if (v.back() != ' ')
            v += ' ';
        return text(v, attr);
    }
    StatusRow& label(std::string_view t) { return text(t, label_attr); }
    StatusRow& key(std::string_view k, std::string_view what)
    {
        return text(k, key_attr).text(" ", label_attr).text(what, value_attr).text("  ", label_attr);
    }
};

void blank_rows(LocalScreen& s, int first, int last, std::uint8_t attr)
{
    for (int row = first; row <= last; ++row)
        for (int col = 0; col < screen_columns; ++col)
            cell_at(s, row - 1, col) = Cell{' ', attr};
}

std::string_view yes_no(bool on) { return on ? "yes" : "no"; }

std::string_view drop_file_label(DropFileType t)
{
    switch (t) {
    case DropFileType::none: return "none";
    case DropFileType::dorinfo: return "DORINFO";
    case DropFileType::exitinfo_base:
    case DropFileType::exitinfo_medium:
    case DropFileType::exitinfo_ext:
    case DropFileType::exitinfo_large: return "EXITINFO.BBS";
    case DropFileType::chain_txt: return "CHAIN.TXT";
    case DropFileType::sfdoors: return "SFDOORS.DAT";
    case DropFileType::door_sys_short:
    case DropFileType::door_sys_long:
    case DropFileType::door_sys_five: return "DOOR.SYS";
    case DropFileType::callinfo: return "CALLINFO.BBS";
    case DropFileType::custom: return "custom";
    case DropFileType::door32: return "DOOR32.SYS";
    }
    return "unknown";
}

// A path that does not fit keeps its end, where the file's name is.
std::string path_tail(std::string_view path, std::size_t width)
{
    if (path.size() <= width)
        return std::string(path);
    return "..." + std::string(path.substr(path.size() - (width - 3)));
}

void caller_page(LocalScreen& s, const Session& session, int top_row)
{
    StatusRow top{s, top_row};
    top.label(" Caller: ").field(session.user_name, user_name_max)
        .label(" From: ").field(session.location, location_max);
    StatusRow bottom{s, top_row + 1};
    bottom.label(" Node: ").field(std::to_string(session.node_number), 6)
        .label("Time left: ")
        .field(std::to_string(std::max<int>(session.time_left, 0)) + " min", 10)
        .label("Speed: ")
        .field(session.line_speed == 0 ? std::string("Local") : std::to_string(session.line_speed),
               10)
        .label("Terminal: ").field(terminal_name(session), 8)
        .key("F2", "Keys");
}

void sysop_keys_page(LocalScreen& s, const Session& session, int top_row)
{
    StatusRow top{s, top_row};
    top.text(" ", label_attr)
        .key("Alt+H", "Hang up")
        .key("Alt+L", "Lock out")
        .key("Alt+D", "Back to BBS")
        .key("Alt+J", "Shell")
        .key("Alt+C", "Chat");
    StatusRow bottom{s, top_row + 1};
    bottom.text(" ", label_attr)
        .key("Alt+K", session.caller_keyboard_enabled ? "Caller keyboard: on "
                                                      : "Caller keyboard: off")
        .key("\x18/\x19", "More/less time")
        .key("F1", "Caller")
        .key("F3", "Terminal")
        .key("F9", "Off");
}

void terminal_page(LocalScreen& s, const Session& session, int top_row)
{
    StatusRow top{s, top_row};
    top.label(" Terminal: ").field(terminal_name(session), 8)
        .label("ANSI: ").field(yes_no(session.ansi_enabled), 5)
        .label("AVATAR: ").field(yes_no(session.avatar_enabled), 5)
        .label("RIP: ").field(yes_no(session.rip_enabled), 5)
        .label("Lines: ").field(std::to_string(session.screen_length), 5)
        .label("Charset: ").field(session.caller_utf8 ? "UTF-8" : "CP437", 6);
    StatusRow bottom{s, top_row + 1};
    std::string_view type = drop_file_label(session.drop_file_type);
    bottom.label(" Drop file: ").field(type, 13);
    if (!session.drop_file_name.empty())
        bottom.field(path_tail(session.drop_file_name, static_cast<std::size_t>(80 - bottom.col)),
                     static_cast<std::size_t>(80 - bottom.col));
}

} // namespace

std::string_view terminal_name(const Session& session)
{
    if (session.rip_enabled)
        return "RIP";
    if (session.avatar_enabled)
        return "AVATAR";
    if (session.ansi_enabled)
        return "ANSI";
    return "ASCII";
}

void draw_status_line(LocalScreen& s, const Session& session, int page)
{
    const int first = status_row + 1;
    const int last = first + status_line_rows - 1;
    if (page == status_page_none) {
        blank_rows(s, first, last, 0x07);
        s.status_line = false;
        ++s.generation;
        return;
    }
    if (page < 0 || page > status_page_none)
        page = 0;
    s.status_line = true;
    blank_rows(s, first, last, status_blank);
    switch (page % 3) {
    case 0: caller_page(s, session, first); break;
    case 1: sysop_keys_page(s, session, first); break;
    case 2: terminal_page(s, session, first); break;
    }
    ++s.generation;
}

void redraw_status_line(LocalScreen& s, const Session& session)
{
    draw_status_line(s, session, session.status_page);
}

} // namespace kit
