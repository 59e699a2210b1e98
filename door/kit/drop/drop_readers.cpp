// The readers of the text drop files: which line gives which session value.
#include <algorithm>
#include <string>

#include "door/kit/drop/drop_formats.hpp"
#include "door/kit/drop/drop_text.hpp"
#include "door/kit/config/text_fields.hpp"

namespace kit::drop {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Records a failure at a line and returns false.
bool fail(DropFileMemory& m, std::size_t line, std::string_view what)
{
    m.error = "line " + std::to_string(line) + ": " + std::string(what);
    return false;
}

bool missing(DropFileMemory& m, const TextLines& t, std::size_t line)
{
    return fail(m, line, "missing (the file ends after " + std::to_string(t.raw.size()) + " lines)");
}

// Takes the first `count` lines of `text`, all of them required.
bool take_required(TextLines& t, std::string_view text, std::size_t count, DropFileMemory& m)
{
    t.text = text;
    if (!take_lines(t, count))
        return missing(m, t, t.raw.size() + 1);
    return true;
}

// Keeps the lines read, what followed them and the values they gave for the write-back.
void keep(const TextLines& t, const Session& s, DropFileMemory& m)
{
    m.head = std::string(t.head);
    m.lines = t.raw;
    m.rest = std::string(rest_of_text(t));
    m.as_read = s;
}

// A name field: name case, then the first n characters.
std::string name_field(std::string_view line, std::size_t n) { return cut(name_case(line), n); }

// "True" in the SFDOORS.DAT layout: the line starts with T.
bool is_true(std::string_view line) { return starts_with_nocase(line, "T"); }

// A port from the digit at `index` of the line (COM1 gives 0, COM0 gives -1).
bool port_from_digit(const std::string& line, std::size_t index, std::int16_t& port)
{
    if (line.size() <= index || !is_digit(line[index]))
        return false;
    port = static_cast<std::int16_t>(line[index] - '0' - 1);
    return true;
}

// A port from the digit after "COM" on line `n` (from 1) of the lines taken.
bool com_port(const TextLines& t, std::size_t n, std::int16_t& port, DropFileMemory& m)
{
    if (!port_from_digit(t.value[n - 1], 3, port))
        return fail(m, n, "no port digit after \"COM\"");
    return true;
}

// True when line 1 has the shape of the full DOOR.SYS: C, O, M, a character, a colon, or "COM",
// digits and a colon ("COM10:"). "COM:" counts too: it is a full DOOR.SYS that lacks its port
// digit, not a user's name.
bool is_com_line(std::string_view line)
{
    if (!starts_with_nocase(line, "COM"))
        return false;
    if (line.size() >= 5 && line[4] == ':')
        return true;
    std::size_t i = 3;
    while (i < line.size() && is_digit(line[i]))
        ++i;
    return i < line.size() && line[i] == ':';
}

// Lines of DOOR.SYS's short form at least.
constexpr std::size_t door_sys_short_lines = 31;

// The port of DOOR.SYS's line 1: the number after "COM", less 1 (COM0 gives -1, COM10 gives 9).
bool door_sys_port(std::string_view line, std::int16_t& port)
{
    if (!starts_with_nocase(line, "COM") || line.size() < 4 || !is_digit(line[3]))
        return false;
    port = to_int16(leading_integer(line.substr(3)) - 1);
    return true;
}

bool read_five_line_door_sys(TextLines& t, Session& s, DropFileMemory& m)
{
    if (!take_lines(t, 5))
        return missing(m, t, t.raw.size() + 1);
    const auto& v = t.value;
    // The first digit gives the port; "-1", as the write-back puts it for no port, gives -1.
    std::string port_line = v[1].substr(std::min(v[1].find_first_not_of(" \t"), v[1].size()));
    std::int16_t port = 0;
    if (!port_from_digit(port_line, 0, port)) {
        if (leading_integer(port_line) >= 0)
            return fail(m, 2, "no port number");
        port = -1;
    }
    s.user_name = name_field(v[0], 35);
    s.port_number = port;
    s.line_speed = port == -1 ? 0 : to_uint32(leading_integer(v[2]));
    s.time_left = to_int16(leading_integer(v[3]));
    s.ansi_enabled = starts_with_nocase(v[4], "G");
    s.drop_file_type = DropFileType::door_sys_five;
    keep(t, s, m);
    return true;
}

} // namespace

bool read_dorinfo(std::string_view text, Session& s, DropFileMemory& m)
{
    TextLines t;
    if (!take_required(t, text, 12, m))
        return false;
    const auto& v = t.value;
    std::int16_t port = 0;
    if (!com_port(t, 4, port, m))
        return false;
    s.system_name = cut(v[0], 39);
    s.sysop_name = name_field(v[1], 19);
    if (!v[2].empty())
        s.sysop_name += " " + name_field(v[2], 19);
    s.port_number = port;
    s.line_speed = port == -1 ? 0 : to_uint32(leading_integer(v[4]));
    s.user_name = name_field(v[6], 17);
    if (!v[7].empty())
        s.user_name += " " + name_field(v[7], 17);
    s.location = name_field(v[8], 25);
    s.ansi_enabled = !starts_with_nocase(v[9], "0");
    s.security_level = to_uint16(leading_integer(v[10]));
    s.time_left = to_int16(leading_integer(v[11]));
    s.drop_file_type = DropFileType::dorinfo;
    keep(t, s, m);
    return true;
}

bool read_chain_txt(std::string_view text, Session& s, DropFileMemory& m)
{
    TextLines t;
    if (!take_required(t, text, 30, m))
        return false;
    const auto& v = t.value;
    s.user_alias = name_field(v[1], 35);
    s.user_name = name_field(v[2], 35);
    s.screen_length = to_uint16(leading_integer(v[9]));
    s.security_level = to_uint16(leading_integer(v[10]));
    s.ansi_enabled = leading_integer(v[13]) != 0;
    s.time_left = to_int16(leading_integer(v[15]) / 60);
    s.line_speed = to_uint32(leading_integer(v[19])); // "KB" (local) has no digits: 0
    s.port_number = to_int16(leading_integer(v[20]) - 1);
    s.drop_file_type = DropFileType::chain_txt;
    keep(t, s, m);
    return true;
}

bool read_door_sys(std::string_view text, Session& s, DropFileMemory& m)
{
    TextLines t;
    t.text = text;
    // The full forms are told by their length, whatever line 1 holds: one package writes "COM1"
    // without the colon, a board with many lines "COM10:". A shorter file is the five-line form
    // unless line 1 has the full form's shape (then it is a full form that lacks lines).
    const bool full_length = lines_left(t) >= door_sys_short_lines;
    if (!take_line(t))
        return missing(m, t, 1);
    if (!full_length && !is_com_line(t.value[0]))
        return read_five_line_door_sys(t, s, m);
    std::int16_t port = 0;
    if (!door_sys_port(t.value[0], port))
        return fail(m, 1, "no port number in \"" + cut(t.value[0], 8) + "\"");

    // Lines 1 to 31 are required, the rest up to 52 read as far as the file goes. Line 24 is
    // read again while it holds a comma: a list of line 23 that ran over several lines.
    for (std::size_t n = 2; n <= 52; ++n) {
        if (!take_line(t)) {
            if (n <= door_sys_short_lines)
                return missing(m, t, n);
            break;
        }
        if (n == 24)
            while (t.value[23].find(',') != std::string::npos)
                if (!take_in_place_of_last(t))
                    return fail(m, 24, "missing (the list of line 23 runs to the end of the file)");
    }
    const auto& v = t.value;
    const std::size_t count = v.size();

    s.port_number = port;
    s.node_number = to_uint16(leading_integer(v[3]));
    std::string line5 = upper_ascii(v[4]);
    if (line5.find('N') != std::string::npos) {
        m.door_sys_line5_case = 1;
        s.line_speed = to_uint32(leading_integer(v[1]));
    } else if (line5.find('Y') != std::string::npos) {
        m.door_sys_line5_case = 2;
        s.line_speed = 19200;
    } else {
        m.door_sys_line5_case = 0;
        s.line_speed = to_uint32(leading_integer(v[4]));
    }
    if (port == -1)
        s.line_speed = 0;
    s.user_name = name_field(v[9], 35);
    s.location = cut(v[10], 25);
    s.security_level = to_uint16(leading_integer(v[14]));
    s.time_left = to_int16(leading_integer(v[18]));
    std::string line20 = upper_ascii(v[19]);
    if (line20.starts_with("RIP")) {
        s.rip_enabled = true;
        s.ansi_enabled = true;
    } else {
        s.ansi_enabled = line20.starts_with("G");
        s.rip_enabled = false;
    }
    s.screen_length = to_uint16(leading_integer(v[20]));
    if (count >= 35)
        s.sysop_name = name_field(v[34], 39);
    if (count >= 36)
        s.user_alias = name_field(v[35], 35);
    s.drop_file_type = count == 52 ? DropFileType::door_sys_long : DropFileType::door_sys_short;
    keep(t, s, m);
    return true;
}

bool read_callinfo(std::string_view text, Session& s, DropFileMemory& m)
{
    TextLines t;
    if (!take_required(t, text, 31, m))
        return false;
    const auto& v = t.value;
    std::int16_t port = 0;
    if (!com_port(t, 29, port, m))
        return false;
    s.user_name = name_field(v[0], 35);
    s.location = name_field(v[2], 25);
    s.security_level = to_uint16(leading_integer(v[3]));
    s.time_left = to_int16(leading_integer(v[4]));
    s.ansi_enabled = !starts_with_nocase(v[5], "M");
    s.screen_length = to_uint16(leading_integer(v[22]));
    s.port_number = port;
    s.line_speed = to_uint32(leading_integer(v[30]));
    s.drop_file_type = DropFileType::callinfo;
    keep(t, s, m);
    return true;
}

bool read_sfdoors(std::string_view text, Session& s, DropFileMemory& m)
{
    TextLines t;
    if (!take_required(t, text, 32, m))
        return false;
    take_lines(t, 39); // the optional lines 33 to 39, as many as there are
    const auto& v = t.value;
    s.user_name = name_field(v[1], 35);
    s.line_speed = to_uint32(leading_integer(v[4]));
    s.port_number = to_int16(leading_integer(v[5]) - 1);
    s.time_left = to_int16(leading_integer(v[6]));
    s.ansi_enabled = is_true(v[9]);
    s.security_level = to_uint16(leading_integer(v[10]));
    s.node_number = to_uint16(leading_integer(v[23]));
    s.location = name_field(v[31], 25);
    m.sfdoors_optional_present = v.size() >= 33;
    if (v.size() >= 34)
        s.rip_enabled = is_true(v[33]);
    s.drop_file_type = DropFileType::sfdoors;
    keep(t, s, m);
    return true;
}

bool read_door32(std::string_view text, Session& s, DropFileMemory& m)
{
    TextLines t;
    if (!take_required(t, text, 11, m))
        return false;
    const auto& v = t.value;
    std::int64_t comm = leading_integer(v[0]);
    if (comm < 0 || comm > 2)
        return fail(m, 1, "the connection type is not 0, 1 or 2");
    m.door32_comm_type = static_cast<int>(comm);
    m.door32_handle = static_cast<int>(std::clamp<std::int64_t>(leading_integer(v[1]), -1, 1 << 30));
    std::uint32_t baud = to_uint32(leading_integer(v[2]));
    if (comm == 0) {
        s.port_number = -1;
        s.line_speed = 0;
    } else {
        s.port_number = 0;
        s.line_speed = baud != 0 ? baud : 38400; // a caller is on line whatever the speed says
    }
    s.user_name = name_field(v[5], 35);
    s.user_alias = name_field(v[6], 35);
    s.security_level = to_uint16(leading_integer(v[7]));
    std::int64_t left = leading_integer(v[8]);
    s.time_left = to_int16(left > 1440 ? left / 60 : left); // some packages write seconds
    std::int64_t emulation = leading_integer(v[9]);
    s.ansi_enabled = emulation >= 1;
    s.avatar_enabled = emulation == 2;
    s.rip_enabled = emulation == 3;
    s.node_number = to_uint16(leading_integer(v[10]));
    s.drop_file_type = DropFileType::door32;
    keep(t, s, m);
    return true;
}

} // namespace kit::drop
