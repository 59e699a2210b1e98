// The write-back text of CHAIN.TXT, DOOR.SYS (short, long, five-line) and the SFDOORS.DAT
// layout: per format a table of the lines that carry the session's values; every other line
// goes back exactly as it was read.
#include <span>
#include <string>

#include "door/kit/drop/drop_formats.hpp"
#include "door/kit/drop/drop_text.hpp"
#include "door/kit/config/text_fields.hpp"

namespace kit::drop {

namespace {

// One line written from the session's values (the line end is added by the writer). While the
// values it is made of are those the file gave, the line goes back as it was read, with only
// the format's case rule applied: a long name or a number out of the session's range is not cut.
struct LineRule {
    std::size_t line;                                            // 1-based
    std::string (*value)(const Session&, const DropFileMemory&);
    bool (*unchanged)(const Session& now, const Session& read);  // its values as read
    std::string (*case_rule)(std::string_view as_read);          // null: exactly as read
};

std::string num(long long n) { return std::to_string(n); }

// Which values a line is made of, compared with what the file gave.
bool same_user_name(const Session& a, const Session& b) { return a.user_name == b.user_name; }
bool same_alias(const Session& a, const Session& b) { return a.user_alias == b.user_alias; }
bool same_location(const Session& a, const Session& b) { return a.location == b.location; }
bool same_sysop_name(const Session& a, const Session& b) { return a.sysop_name == b.sysop_name; }
bool same_node(const Session& a, const Session& b) { return a.node_number == b.node_number; }
bool same_speed(const Session& a, const Session& b) { return a.line_speed == b.line_speed; }
bool same_port(const Session& a, const Session& b) { return a.port_number == b.port_number; }
bool same_line(const Session& a, const Session& b) { return same_port(a, b) && same_speed(a, b); }
bool same_time(const Session& a, const Session& b) { return a.time_left == b.time_left; }
bool same_ansi(const Session& a, const Session& b) { return a.ansi_enabled == b.ansi_enabled; }
bool same_rip(const Session& a, const Session& b) { return a.rip_enabled == b.rip_enabled; }
bool same_graphics(const Session& a, const Session& b) { return same_ansi(a, b) && same_rip(a, b); }
bool same_screen(const Session& a, const Session& b) { return a.screen_length == b.screen_length; }
// A lock-out always writes its level 0, even over a line that read as 0 ("Level 50").
bool same_security(const Session& a, const Session& b)
{
    return a.security_level == b.security_level && !a.locked_out;
}

std::string upper_case(std::string_view text) { return upper_ascii(text); }
std::string in_name_case(std::string_view text) { return name_case(text); }

// ---- CHAIN.TXT ----
const LineRule chain_txt_rules[] = {
    {3, [](const Session& s, const DropFileMemory&) { return s.user_name; }, same_user_name, in_name_case},
    {11, [](const Session& s, const DropFileMemory&) { return num(s.security_level); }, same_security, nullptr},
    {14, [](const Session& s, const DropFileMemory&) { return std::string(s.ansi_enabled ? "1" : "0"); },
     same_ansi, nullptr},
    {15, [](const Session& s, const DropFileMemory&) { return std::string(s.line_speed != 0 ? "1" : "0"); },
     same_speed, nullptr},
    {16, [](const Session& s, const DropFileMemory&) { return "    " + num(s.time_left * 60) + ".00"; },
     same_time, nullptr},
    {20, [](const Session& s, const DropFileMemory&) { return s.line_speed != 0 ? num(s.line_speed) : "KB"; },
     same_speed, nullptr},
    {21, [](const Session& s, const DropFileMemory&) { return num(s.port_number + 1); }, same_port, nullptr},
};

// ---- DOOR.SYS, short and long ----
const LineRule door_sys_rules[] = {
    {1, [](const Session& s, const DropFileMemory&) {
         return s.line_speed != 0 ? "COM" + num(s.port_number + 1) + ":" : std::string("COM0:");
     }, same_line, nullptr},
    {4, [](const Session& s, const DropFileMemory&) { return num(s.node_number); }, same_node, nullptr},
    {5, [](const Session& s, const DropFileMemory& m) {
         if (m.door_sys_line5_case == 1) return std::string("N");
         if (m.door_sys_line5_case == 2) return std::string("Y");
         return num(s.line_speed);
     }, same_speed, nullptr},
    {10, [](const Session& s, const DropFileMemory&) { return upper_ascii(s.user_name); }, same_user_name, upper_case},
    {11, [](const Session& s, const DropFileMemory&) { return s.location; }, same_location, nullptr},
    {15, [](const Session& s, const DropFileMemory&) { return num(s.security_level); }, same_security, nullptr},
    {18, [](const Session& s, const DropFileMemory&) { return num(s.time_left * 60); }, same_time, nullptr},
    {19, [](const Session& s, const DropFileMemory&) { return num(s.time_left); }, same_time, nullptr},
    {20, [](const Session& s, const DropFileMemory&) {
         return std::string(s.rip_enabled ? "RIP" : s.ansi_enabled ? "GR" : "NG");
     }, same_graphics, nullptr},
    {21, [](const Session& s, const DropFileMemory&) { return num(s.screen_length); }, same_screen, nullptr},
};
// The long form's two lines more.
const LineRule door_sys_long_rules[] = {
    {35, [](const Session& s, const DropFileMemory&) { return s.sysop_name; }, same_sysop_name, in_name_case},
    {36, [](const Session& s, const DropFileMemory&) { return upper_ascii(s.user_alias); }, same_alias, upper_case},
};

// ---- the five-line DOOR.SYS ----
const LineRule door_sys_five_rules[] = {
    {1, [](const Session& s, const DropFileMemory&) { return s.user_name; }, same_user_name, in_name_case},
    {2, [](const Session& s, const DropFileMemory&) {
         return s.line_speed != 0 ? num(s.port_number + 1) : std::string("-1");
     }, same_line, nullptr},
    {3, [](const Session& s, const DropFileMemory&) { return num(s.line_speed); }, same_speed, nullptr},
    {4, [](const Session& s, const DropFileMemory&) { return num(s.time_left); }, same_time, nullptr},
    {5, [](const Session& s, const DropFileMemory&) { return std::string(s.ansi_enabled ? "G" : "M"); },
     same_ansi, nullptr},
};

// ---- the SFDOORS.DAT layout (line 34 only when the optional lines were there) ----
const LineRule sfdoors_rules[] = {
    {2, [](const Session& s, const DropFileMemory&) { return s.user_name; }, same_user_name, in_name_case},
    {5, [](const Session& s, const DropFileMemory&) { return num(s.line_speed); }, same_speed, nullptr},
    {6, [](const Session& s, const DropFileMemory&) { return num(s.port_number + 1); }, same_port, nullptr},
    {7, [](const Session& s, const DropFileMemory&) { return num(s.time_left); }, same_time, nullptr},
    {10, [](const Session& s, const DropFileMemory&) { return std::string(s.ansi_enabled ? "TRUE" : "FALSE"); },
     same_ansi, nullptr},
    {11, [](const Session& s, const DropFileMemory&) { return num(s.security_level); }, same_security, nullptr},
    {24, [](const Session& s, const DropFileMemory&) { return num(s.node_number); }, same_node, nullptr},
    {34, [](const Session& s, const DropFileMemory&) { return std::string(s.rip_enabled ? "TRUE" : "FALSE"); },
     same_rip, nullptr},
};

const LineRule* rule_for(std::span<const LineRule> rules, std::size_t line)
{
    for (const LineRule& r : rules)
        if (r.line == line)
            return &r;
    return nullptr;
}

// The line end a rewritten line gets: the one the BBS gave that line (LF in files written by
// packages on Linux, so that no file ends up with mixed line ends), CR LF where it had none.
std::string_view line_end_of(std::string_view line)
{
    if (line.ends_with("\r\n"))
        return "\r\n";
    if (line.ends_with('\n'))
        return "\n";
    return "\r\n";
}

// A line's text without its line end.
std::string_view without_line_end(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    while (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// The lines in their order: a session line where a rule says so, every other line as read, then
// what followed the lines read. Only lines the file had are written.
std::string render(const Session& s, const DropFileMemory& m, std::span<const LineRule> rules,
                   std::span<const LineRule> more_rules = {})
{
    std::string out = m.head;
    for (std::size_t i = 0; i < m.lines.size(); ++i) {
        const std::string& line = m.lines[i];
        const LineRule* r = rule_for(rules, i + 1);
        if (!r)
            r = rule_for(more_rules, i + 1);
        if (!r)
            out += line;
        else if (!r->unchanged(s, m.as_read))
            out += r->value(s, m).append(line_end_of(line));
        else if (r->case_rule)
            out += r->case_rule(without_line_end(line)).append(line_end_of(line));
        else
            out += line;
    }
    out += m.rest;
    return out;
}

} // namespace

std::optional<std::string> render_drop_file(const Session& s, const DropFileMemory& m)
{
    switch (s.drop_file_type) {
    case DropFileType::chain_txt: return render(s, m, chain_txt_rules);
    case DropFileType::door_sys_short: return render(s, m, door_sys_rules);
    case DropFileType::door_sys_long: return render(s, m, door_sys_rules, door_sys_long_rules);
    case DropFileType::door_sys_five: return render(s, m, door_sys_five_rules);
    case DropFileType::sfdoors: return render(s, m, sfdoors_rules);
    default: return std::nullopt;
    }
}

} // namespace kit::drop
