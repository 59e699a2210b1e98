// The tables of the text drop files: per format, line by line, the session values a line holds,
// how it is read and how it is written back.
#include "door/kit/drop/drop_tables.hpp"

#include <algorithm>
#include <type_traits>

#include "door/kit/config/text_fields.hpp"
#include "door/kit/drop/drop_text.hpp"

namespace kit::drop {

namespace {

// DORINFO gives names as a first and a last name of this many characters each, so that the
// two with a blank between them fill the session's field.
constexpr std::size_t dorinfo_user_name_part_max = 17;
constexpr std::size_t dorinfo_sysop_name_part_max = 19;
static_assert(2 * dorinfo_user_name_part_max + 1 == user_name_max);
static_assert(2 * dorinfo_sysop_name_part_max + 1 == sysop_name_max);

// DOOR.SYS's line 5 when it says "Y": the speed of a line with error correction.
constexpr std::uint32_t door_sys_error_corrected_speed = 19200;
// DOOR32.SYS names a caller on line whatever its speed says; a speed of 0 is taken as this.
constexpr std::uint32_t door32_speed_unknown = 38400;
// DOOR32.SYS's line 2 is a descriptor number, kept within -1 and this bound (far above any
// descriptor, well within an int).
constexpr std::int64_t door32_handle_max = std::int64_t{1} << 30;
// The characters of DOOR.SYS's line 1 a refusal quotes.
constexpr std::size_t door_sys_line1_quoted = 8;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string num(long long n) { return std::to_string(n); }

// A number of the line clamped to the type of the session value it goes into.
template <typename T>
T clamped(std::int64_t n)
{
    if constexpr (std::is_same_v<T, std::int16_t>)
        return to_int16(n);
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return to_uint16(n);
    else {
        static_assert(std::is_same_v<T, std::uint32_t>);
        return to_uint32(n);
    }
}

// ---- how a line is read ----

// The line's leading integer into a number of the session.
template <auto member>
void read_number(std::string_view v, LineReading& r)
{
    auto& value = r.session.*member;
    value = clamped<std::remove_reference_t<decltype(value)>>(leading_integer(v));
}

// The line in name case, its first `max` characters.
template <auto member, std::size_t max>
void read_name(std::string_view v, LineReading& r)
{
    r.session.*member = cut(name_case(v), max);
}

// A last name after the first name read before it: a blank and the name, when there is one.
template <auto member, std::size_t max>
void append_name(std::string_view v, LineReading& r)
{
    if (!v.empty())
        r.session.*member += " " + cut(name_case(v), max);
}

// The line as written, its first `max` characters.
template <auto member, std::size_t max>
void read_line_text(std::string_view v, LineReading& r)
{
    r.session.*member = cut(std::string(v), max);
}

// A port number written as the port's number from 1: 1 gives 0, 0 gives -1.
void read_port_from_1(std::string_view v, LineReading& r)
{
    r.session.port_number = to_int16(leading_integer(v) - 1);
}

// A port from the digit at `index` of the line (COM1 gives 0, COM0 gives -1).
bool port_from_digit(std::string_view line, std::size_t index, std::int16_t& port)
{
    if (line.size() <= index || !is_digit(line[index]))
        return false;
    port = static_cast<std::int16_t>(line[index] - '0' - 1);
    return true;
}

// "COM" and the port's digit.
void read_com_port(std::string_view v, LineReading& r)
{
    if (!port_from_digit(v, 3, r.session.port_number))
        r.problem = "no port digit after \"COM\"";
}

// The line speed, 0 for a session without a port (read on an earlier line).
void read_speed_unless_local(std::string_view v, LineReading& r)
{
    r.session.line_speed = r.session.port_number == -1 ? 0 : to_uint32(leading_integer(v));
}

// ANSI when the line starts with `letter` (in either case) / unless it does.
template <char letter>
void ansi_when_starting(std::string_view v, LineReading& r)
{
    constexpr char prefix[] = {letter, '\0'};
    r.session.ansi_enabled = starts_with_nocase(v, prefix);
}
template <char letter>
void ansi_unless_starting(std::string_view v, LineReading& r)
{
    constexpr char prefix[] = {letter, '\0'};
    r.session.ansi_enabled = !starts_with_nocase(v, prefix);
}

// "True" in the SFDOORS.DAT layout: the line starts with T.
bool is_true(std::string_view line) { return starts_with_nocase(line, "T"); }

// ---- how a line is written back ----

template <auto member>
std::string write_number(const Session& s, const DropFileMemory&)
{
    return num(s.*member);
}

template <auto member>
std::string write_text(const Session& s, const DropFileMemory&)
{
    return s.*member;
}

template <auto member>
std::string write_upper(const Session& s, const DropFileMemory&)
{
    return upper_ascii(s.*member);
}

std::string write_port_from_1(const Session& s, const DropFileMemory&) { return num(s.port_number + 1); }

// ---- DORINFO ----
constexpr DropLine dorinfo_lines[] = {
    {1, field::system_name, read_line_text<&Session::system_name, system_name_max>, nullptr},
    {2, field::sysop_name, read_name<&Session::sysop_name, dorinfo_sysop_name_part_max>, nullptr},
    {3, field::sysop_name, append_name<&Session::sysop_name, dorinfo_sysop_name_part_max>, nullptr},
    {4, field::port, read_com_port, nullptr},
    {5, field::speed, read_speed_unless_local, nullptr},
    {7, field::user_name, read_name<&Session::user_name, dorinfo_user_name_part_max>, nullptr},
    {8, field::user_name, append_name<&Session::user_name, dorinfo_user_name_part_max>, nullptr},
    {9, field::location, read_name<&Session::location, location_max>, nullptr},
    {10, field::ansi, ansi_unless_starting<'0'>, nullptr},
    {11, field::security, read_number<&Session::security_level>, nullptr},
    {12, field::time, read_number<&Session::time_left>, nullptr},
};

// ---- CHAIN.TXT ----
constexpr DropLine chain_txt_lines[] = {
    {2, field::alias, read_name<&Session::user_alias, user_alias_max>, nullptr},
    {3, field::user_name, read_name<&Session::user_name, user_name_max>, write_text<&Session::user_name>},
    {10, field::screen, read_number<&Session::screen_length>, nullptr},
    {11, field::security, read_number<&Session::security_level>, write_number<&Session::security_level>},
    {14, field::ansi, [](std::string_view v, LineReading& r) { r.session.ansi_enabled = leading_integer(v) != 0; },
     [](const Session& s, const DropFileMemory&) { return std::string(s.ansi_enabled ? "1" : "0"); }},
    // Whether the caller is remote.
    {15, field::speed, nullptr,
     [](const Session& s, const DropFileMemory&) { return std::string(s.line_speed != 0 ? "1" : "0"); }},
    // Seconds: with two decimals where the line held none to follow (the write-back keeps the
    // form of a number as read).
    {16, field::time,
     [](std::string_view v, LineReading& r) { r.session.time_left = to_int16(leading_integer(v) / 60); },
     [](const Session& s, const DropFileMemory&) { return "    " + num(s.time_left * 60) + ".00"; }},
    // "KB" for a local login: no digits, speed 0.
    {20, field::speed, read_number<&Session::line_speed>,
     [](const Session& s, const DropFileMemory&) { return s.line_speed != 0 ? num(s.line_speed) : "KB"; }},
    {21, field::port, read_port_from_1, write_port_from_1},
};

// ---- DOOR.SYS, short and long form ----

// The port of line 1: the number after "COM", less 1 (COM0 gives -1, COM10 gives 9).
void read_door_sys_port(std::string_view v, LineReading& r)
{
    if (!starts_with_nocase(v, "COM") || v.size() < 4 || !is_digit(v[3])) {
        r.problem = "no port number in \"" + cut(std::string(v), door_sys_line1_quoted) + "\"";
        return;
    }
    r.session.port_number = to_int16(leading_integer(v.substr(3)) - 1);
}

// Line 5: "N" takes the speed from line 2, "Y" is an error-corrected line, anything else is the
// speed itself; which of them it was is kept for the write-back.
void read_door_sys_speed(std::string_view v, LineReading& r)
{
    const std::string line5 = upper_ascii(v);
    Session& s = r.session;
    if (line5.find('N') != std::string::npos) {
        r.memory.door_sys_line5_case = 1;
        s.line_speed = to_uint32(leading_integer(r.lines[1]));
    } else if (line5.find('Y') != std::string::npos) {
        r.memory.door_sys_line5_case = 2;
        s.line_speed = door_sys_error_corrected_speed;
    } else {
        r.memory.door_sys_line5_case = 0;
        s.line_speed = to_uint32(leading_integer(v));
    }
    if (s.port_number == -1)
        s.line_speed = 0;
}

std::string write_door_sys_speed(const Session& s, const DropFileMemory& m)
{
    if (m.door_sys_line5_case == 1)
        return "N";
    if (m.door_sys_line5_case == 2)
        return "Y";
    return num(s.line_speed);
}

// Line 20: "RIP", else "GR" for ANSI, anything else for neither.
void read_door_sys_graphics(std::string_view v, LineReading& r)
{
    const std::string line20 = upper_ascii(v);
    r.session.rip_enabled = line20.starts_with("RIP");
    r.session.ansi_enabled = r.session.rip_enabled || line20.starts_with("G");
}

// Line 24 is read again while it holds a comma: a list of line 23 that ran over several lines.
bool holds_a_comma(std::string_view v) { return v.find(',') != std::string_view::npos; }

constexpr DropLine door_sys_lines[] = {
    {1, field::port | field::speed, read_door_sys_port,
     [](const Session& s, const DropFileMemory&) {
         return s.line_speed != 0 ? "COM" + num(s.port_number + 1) + ":" : std::string("COM0:");
     }},
    {4, field::node, read_number<&Session::node_number>, write_number<&Session::node_number>},
    {5, field::speed, read_door_sys_speed, write_door_sys_speed},
    {10, field::user_name, read_name<&Session::user_name, user_name_max>, write_upper<&Session::user_name>},
    {11, field::location, read_line_text<&Session::location, location_max>, write_text<&Session::location>},
    {15, field::security, read_number<&Session::security_level>, write_number<&Session::security_level>},
    // Seconds left.
    {18, field::time, nullptr, [](const Session& s, const DropFileMemory&) { return num(s.time_left * 60); }},
    {19, field::time, read_number<&Session::time_left>, write_number<&Session::time_left>},
    {20, field::ansi | field::rip, read_door_sys_graphics,
     [](const Session& s, const DropFileMemory&) {
         return std::string(s.rip_enabled ? "RIP" : s.ansi_enabled ? "GR" : "NG");
     }},
    {21, field::screen, read_number<&Session::screen_length>, write_number<&Session::screen_length>},
    {24, field::none, nullptr, nullptr, holds_a_comma},
    {35, field::sysop_name, read_name<&Session::sysop_name, sysop_name_max>, write_text<&Session::sysop_name>,
     nullptr, true},
    {36, field::alias, read_name<&Session::user_alias, user_alias_max>, write_upper<&Session::user_alias>, nullptr,
     true},
};

constexpr std::size_t door_sys_short_lines = 31;
constexpr std::size_t door_sys_long_lines = 52;

// The long form is the file with all its lines.
void door_sys_form(LineReading& r)
{
    r.session.drop_file_type =
        r.lines.size() == door_sys_long_lines ? DropFileType::door_sys_long : DropFileType::door_sys_short;
}

// ---- the five-line DOOR.SYS ----

// The first digit gives the port; "-1", as the write-back puts it for no port, gives -1.
void read_five_line_port(std::string_view v, LineReading& r)
{
    const std::string_view port_line = skip_blanks(v);
    if (!port_from_digit(port_line, 0, r.session.port_number)) {
        if (leading_integer(port_line) >= 0) {
            r.problem = "no port number";
            return;
        }
        r.session.port_number = -1;
    }
}

constexpr DropLine door_sys_five_lines[] = {
    {1, field::user_name, read_name<&Session::user_name, user_name_max>, write_text<&Session::user_name>},
    {2, field::port | field::speed, read_five_line_port,
     [](const Session& s, const DropFileMemory&) {
         return s.line_speed != 0 ? num(s.port_number + 1) : std::string("-1");
     }},
    {3, field::speed, read_speed_unless_local, write_number<&Session::line_speed>},
    {4, field::time, read_number<&Session::time_left>, write_number<&Session::time_left>},
    {5, field::ansi, ansi_when_starting<'G'>,
     [](const Session& s, const DropFileMemory&) { return std::string(s.ansi_enabled ? "G" : "M"); }},
};

// ---- CALLINFO.BBS ----

// Line 29: "COM" and the port's digit; WWIV writes the port's number alone ("1", "0" local).
void read_callinfo_port(std::string_view v, LineReading& r)
{
    const std::string_view port = skip_blanks(v);
    if (!port.empty() && is_digit(port[0]))
        r.session.port_number = to_int16(leading_integer(port) - 1);
    else
        read_com_port(v, r);
}

// Line 35, after the date and time of the call, is the node in the files that go that far. One
// that says 0 (or nothing) names no node: the node stays as TASK or the configuration gave it.
void read_callinfo_node(std::string_view v, LineReading& r)
{
    const std::string_view number = skip_blanks(v);
    if (number.empty() || !is_digit(number[0]))
        return;
    if (const std::uint16_t node = to_uint16(leading_integer(number)); node != 0)
        r.session.node_number = node;
}

constexpr std::size_t callinfo_lines_with_node = 36;

constexpr DropLine callinfo_lines[] = {
    {1, field::user_name, read_name<&Session::user_name, user_name_max>, nullptr},
    {3, field::location, read_name<&Session::location, location_max>, nullptr},
    {4, field::security, read_number<&Session::security_level>, nullptr},
    {5, field::time, read_number<&Session::time_left>, nullptr},
    {6, field::ansi, ansi_unless_starting<'M'>, nullptr},
    {23, field::screen, read_number<&Session::screen_length>, nullptr},
    {29, field::port, read_callinfo_port, nullptr},
    {31, field::speed, read_number<&Session::line_speed>, nullptr},
    {35, field::node, read_callinfo_node, nullptr},
};

// ---- the SFDOORS.DAT layout ----
std::string write_true_false(bool on) { return on ? "TRUE" : "FALSE"; }

constexpr DropLine sfdoors_lines[] = {
    {2, field::user_name, read_name<&Session::user_name, user_name_max>, write_text<&Session::user_name>},
    {5, field::speed, read_number<&Session::line_speed>, write_number<&Session::line_speed>},
    {6, field::port, read_port_from_1, write_port_from_1},
    {7, field::time, read_number<&Session::time_left>, write_number<&Session::time_left>},
    {10, field::ansi, [](std::string_view v, LineReading& r) { r.session.ansi_enabled = is_true(v); },
     [](const Session& s, const DropFileMemory&) { return write_true_false(s.ansi_enabled); }},
    {11, field::security, read_number<&Session::security_level>, write_number<&Session::security_level>},
    {24, field::node, read_number<&Session::node_number>, write_number<&Session::node_number>},
    {32, field::location, read_name<&Session::location, location_max>, nullptr},
    // The first optional line but one.
    {34, field::rip, [](std::string_view v, LineReading& r) { r.session.rip_enabled = is_true(v); },
     [](const Session& s, const DropFileMemory&) { return write_true_false(s.rip_enabled); }},
};

constexpr std::size_t sfdoors_required_lines = 32;

void sfdoors_optional_lines(LineReading& r)
{
    r.memory.sfdoors_optional_present = r.lines.size() > sfdoors_required_lines;
}

// ---- DOOR32.SYS ----

// Line 1: 0 local, 1 serial, 2 telnet. A caller on a line has port 0.
void read_door32_comm_type(std::string_view v, LineReading& r)
{
    const std::int64_t comm = leading_integer(v);
    if (comm < 0 || comm > 2) {
        r.problem = "the connection type is not 0, 1 or 2";
        return;
    }
    r.memory.door32_comm_type = static_cast<int>(comm);
    r.session.port_number = comm == 0 ? -1 : 0;
}

void read_door32_speed(std::string_view v, LineReading& r)
{
    const std::uint32_t baud = to_uint32(leading_integer(v));
    if (r.memory.door32_comm_type == 0)
        r.session.line_speed = 0;
    else
        r.session.line_speed = baud != 0 ? baud : door32_speed_unknown;
}

// Minutes; some packages write seconds, told by a time longer than any session.
void read_door32_time(std::string_view v, LineReading& r)
{
    const std::int64_t left = leading_integer(v);
    r.session.time_left = to_int16(left > minutes_per_day ? left / 60 : left);
}

// 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP (each above 0 with ANSI).
void read_door32_emulation(std::string_view v, LineReading& r)
{
    const std::int64_t emulation = leading_integer(v);
    r.session.ansi_enabled = emulation >= 1;
    r.session.avatar_enabled = emulation == 2;
    r.session.rip_enabled = emulation == 3;
}

constexpr DropLine door32_lines[] = {
    {1, field::port, read_door32_comm_type, nullptr},
    {2, field::none,
     [](std::string_view v, LineReading& r) {
         r.memory.door32_handle =
             static_cast<int>(std::clamp<std::int64_t>(leading_integer(v), -1, door32_handle_max));
     },
     nullptr},
    {3, field::speed, read_door32_speed, nullptr},
    {4, field::none, [](std::string_view v, LineReading& r) { r.memory.door32_software = std::string(v); }, nullptr},
    {6, field::user_name, read_name<&Session::user_name, user_name_max>, nullptr},
    {7, field::alias, read_name<&Session::user_alias, user_alias_max>, nullptr},
    {8, field::security, read_number<&Session::security_level>, nullptr},
    {9, field::time, read_door32_time, nullptr},
    {10, field::ansi | field::avatar | field::rip, read_door32_emulation, nullptr},
    {11, field::node, read_number<&Session::node_number>, nullptr},
};

} // namespace

bool fields_as_read(Fields fields, const Session& now, const Session& read)
{
    auto same = [fields](Fields f, bool equal) { return (fields & f) == 0 || equal; };
    return same(field::user_name, now.user_name == read.user_name) &&
           same(field::alias, now.user_alias == read.user_alias) &&
           same(field::location, now.location == read.location) &&
           same(field::sysop_name, now.sysop_name == read.sysop_name) &&
           same(field::system_name, now.system_name == read.system_name) &&
           same(field::node, now.node_number == read.node_number) &&
           same(field::port, now.port_number == read.port_number) &&
           same(field::speed, now.line_speed == read.line_speed) &&
           same(field::time, now.time_left == read.time_left) &&
           same(field::ansi, now.ansi_enabled == read.ansi_enabled) &&
           same(field::avatar, now.avatar_enabled == read.avatar_enabled) &&
           same(field::rip, now.rip_enabled == read.rip_enabled) &&
           same(field::screen, now.screen_length == read.screen_length) &&
           same(field::security, now.security_level == read.security_level && !now.locked_out);
}

const DropTable dorinfo_table{
    .type = DropFileType::dorinfo, .required_lines = 12, .most_lines = 12, .written_back = false,
    .lines = dorinfo_lines};
const DropTable chain_txt_table{
    .type = DropFileType::chain_txt, .required_lines = 30, .most_lines = 30, .written_back = true,
    .lines = chain_txt_lines};
const DropTable door_sys_table{
    .type = DropFileType::door_sys_short, .required_lines = door_sys_short_lines,
    .most_lines = door_sys_long_lines, .written_back = true, .lines = door_sys_lines, .finish = door_sys_form};
const DropTable door_sys_five_table{
    .type = DropFileType::door_sys_five, .required_lines = 5, .most_lines = 5, .written_back = true,
    .lines = door_sys_five_lines};
const DropTable callinfo_table{
    .type = DropFileType::callinfo, .required_lines = 31, .most_lines = callinfo_lines_with_node,
    .written_back = false,
    .lines = callinfo_lines};
const DropTable sfdoors_table{
    .type = DropFileType::sfdoors, .required_lines = sfdoors_required_lines, .most_lines = 39,
    .written_back = true, .lines = sfdoors_lines, .finish = sfdoors_optional_lines};
const DropTable door32_table{
    .type = DropFileType::door32, .required_lines = 11, .most_lines = 11, .written_back = false,
    .lines = door32_lines};

const DropTable* table_of(DropFileType type)
{
    switch (type) {
    case DropFileType::dorinfo: return &dorinfo_table;
    case DropFileType::chain_txt: return &chain_txt_table;
    case DropFileType::door_sys_short:
    case DropFileType::door_sys_long: return &door_sys_table;
    case DropFileType::door_sys_five: return &door_sys_five_table;
    case DropFileType::callinfo: return &callinfo_table;
    case DropFileType::sfdoors: return &sfdoors_table;
    case DropFileType::door32: return &door32_table;
    default: return nullptr;
    }
}

const DropLine* row_of(const DropTable& table, std::size_t n)
{
    for (const DropLine& row : table.lines)
        if (row.line == n)
            return &row;
    return nullptr;
}

} // namespace kit::drop
