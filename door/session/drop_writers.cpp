// The write-back text of CHAIN.TXT, DOOR.SYS (short, long, five-line) and the SFDOORS.DAT
// layout: per format a table of the lines that carry the session's values; every other line
// goes back exactly as it was read.
#include <span>
#include <string>

#include "door/session/drop_formats.hpp"
#include "door/session/drop_text.hpp"
#include "door/session/text_fields.hpp"

namespace kit::drop {

namespace {

// One line written from the session's values (the line end is added by the writer).
struct LineRule {
    std::size_t line;                                            // 1-based
    std::string (*value)(const Session&, const DropFileMemory&);
};

std::string num(long long n) { return std::to_string(n); }

// ---- CHAIN.TXT ----
const LineRule chain_txt_rules[] = {
    {3, [](const Session& s, const DropFileMemory&) { return s.user_name; }},
    {11, [](const Session& s, const DropFileMemory&) { return num(s.security_level); }},
    {14, [](const Session& s, const DropFileMemory&) { return std::string(s.ansi_enabled ? "1" : "0"); }},
    {15, [](const Session& s, const DropFileMemory&) { return std::string(s.line_speed != 0 ? "1" : "0"); }},
    {16, [](const Session& s, const DropFileMemory&) { return "    " + num(s.time_left * 60) + ".00"; }},
    {20, [](const Session& s, const DropFileMemory&) { return s.line_speed != 0 ? num(s.line_speed) : "KB"; }},
    {21, [](const Session& s, const DropFileMemory&) { return num(s.port_number + 1); }},
};

// ---- DOOR.SYS, short and long ----
const LineRule door_sys_rules[] = {
    {1, [](const Session& s, const DropFileMemory&) {
         return s.line_speed != 0 ? "COM" + num(s.port_number + 1) + ":" : std::string("COM0:");
     }},
    {4, [](const Session& s, const DropFileMemory&) { return num(s.node_number); }},
    {5, [](const Session& s, const DropFileMemory& m) {
         if (m.door_sys_line5_case == 1) return std::string("N");
         if (m.door_sys_line5_case == 2) return std::string("Y");
         return num(s.line_speed);
     }},
    {10, [](const Session& s, const DropFileMemory&) { return upper_ascii(s.user_name); }},
    {11, [](const Session& s, const DropFileMemory&) { return s.location; }},
    {15, [](const Session& s, const DropFileMemory&) { return num(s.security_level); }},
    {18, [](const Session& s, const DropFileMemory&) { return num(s.time_left * 60); }},
    {19, [](const Session& s, const DropFileMemory&) { return num(s.time_left); }},
    {20, [](const Session& s, const DropFileMemory&) {
         return std::string(s.rip_enabled ? "RIP" : s.ansi_enabled ? "GR" : "NG");
     }},
    {21, [](const Session& s, const DropFileMemory&) { return num(s.screen_length); }},
};
// The long form's two lines more.
const LineRule door_sys_long_rules[] = {
    {35, [](const Session& s, const DropFileMemory&) { return s.sysop_name; }},
    {36, [](const Session& s, const DropFileMemory&) { return upper_ascii(s.user_alias); }},
};

// ---- the five-line DOOR.SYS ----
const LineRule door_sys_five_rules[] = {
    {1, [](const Session& s, const DropFileMemory&) { return s.user_name; }},
    {2, [](const Session& s, const DropFileMemory&) {
         return s.line_speed != 0 ? num(s.port_number + 1) : std::string("-1");
     }},
    {3, [](const Session& s, const DropFileMemory&) { return num(s.line_speed); }},
    {4, [](const Session& s, const DropFileMemory&) { return num(s.time_left); }},
    {5, [](const Session& s, const DropFileMemory&) { return std::string(s.ansi_enabled ? "G" : "M"); }},
};

// ---- the SFDOORS.DAT layout (line 34 only when the optional lines were there) ----
const LineRule sfdoors_rules[] = {
    {2, [](const Session& s, const DropFileMemory&) { return s.user_name; }},
    {5, [](const Session& s, const DropFileMemory&) { return num(s.line_speed); }},
    {6, [](const Session& s, const DropFileMemory&) { return num(s.port_number + 1); }},
    {7, [](const Session& s, const DropFileMemory&) { return num(s.time_left); }},
    {10, [](const Session& s, const DropFileMemory&) { return std::string(s.ansi_enabled ? "TRUE" : "FALSE"); }},
    {11, [](const Session& s, const DropFileMemory&) { return num(s.security_level); }},
    {24, [](const Session& s, const DropFileMemory&) { return num(s.node_number); }},
    {34, [](const Session& s, const DropFileMemory&) { return std::string(s.rip_enabled ? "TRUE" : "FALSE"); }},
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

// The lines in their order: a session line where a rule says so, every other line as read, then
// what followed the lines read. Only lines the file had are written.
std::string render(const Session& s, const DropFileMemory& m, std::span<const LineRule> rules,
                   std::span<const LineRule> more_rules = {})
{
    std::string out;
    for (std::size_t i = 0; i < m.lines.size(); ++i) {
        const LineRule* r = rule_for(rules, i + 1);
        if (!r)
            r = rule_for(more_rules, i + 1);
        if (r)
            out += r->value(s, m).append(line_end_of(m.lines[i]));
        else
            out += m.lines[i];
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
