// The custom door-information file: finding it, its starting values, and its line types.
#include "door/kit/config/custom_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "door/kit/config/config_file.hpp"
#include "door/kit/config/text_fields.hpp"
#include "door/kit/session.hpp"
#include "platform/files.hpp"

namespace kit {

namespace {

constexpr std::size_t user_first_name_max = 34;   // UserName, UserFirstName
constexpr std::size_t sysop_first_name_max = 38;  // SysopName, SysopFirstName

// Time figures are added as minutes; a sum beyond the 16-bit value saturates rather than
// turning into a negative time left.
void add_minutes(Session& s, long minutes)
{
    long sum = static_cast<long>(s.time_left) + minutes;
    s.time_left = static_cast<std::int16_t>(std::clamp<long>(sum, std::numeric_limits<std::int16_t>::min(),
                                                             std::numeric_limits<std::int16_t>::max()));
}

// A name appended to a first name: a blank and the name, the whole within `max`.
void append_last_name(std::string& name, std::string_view line, std::size_t max)
{
    name = cut(name + ' ' + name_case(line), max);
}

std::uint16_t number16(std::string_view line) { return static_cast<std::uint16_t>(leading_number(line)); }

// What a line of the custom file sets: the session's values, and the configuration's Node.
struct LineTarget {
    Session& session;
    ConfigSettings& config;
};

struct LineType {
    std::string_view name;                                   // upper case
    void (*apply)(LineTarget& target, std::string_view line); // the line's effect
};

// The first name (or the whole name) of USERNAME and USERFIRSTNAME.
void set_user_first_name(LineTarget& into, std::string_view l)
{
    into.session.user_name = cut(name_case(l), user_first_name_max);
}
// The first name (or the whole name) of SYSOPNAME and SYSOPFIRSTNAME.
void set_sysop_first_name(LineTarget& into, std::string_view l)
{
    into.session.sysop_name = cut(name_case(l), sysop_first_name_max);
}

// The line types in the order of their vocabulary.
constexpr LineType line_types[] = {
    {"IGNORE", [](LineTarget&, std::string_view) {}},
    {"COMPORT", [](LineTarget& into, std::string_view l) {
         into.session.port_number = static_cast<std::int16_t>(number16(l) - 1); }},
    {"FOSSILPORT", [](LineTarget& into, std::string_view l) {
         into.session.port_number = static_cast<std::int16_t>(number16(l)); }},
    {"MODEMBPS", [](LineTarget& into, std::string_view l) { into.session.line_speed = leading_number(l); }},
    {"LOCALMODE", [](LineTarget& into, std::string_view l) {
         if (read_yes_no(l))
             into.session.line_speed = 0; }},
    {"USERNAME", set_user_first_name},
    {"USERFIRSTNAME", set_user_first_name},
    {"USERLASTNAME", [](LineTarget& into, std::string_view l) {
         append_last_name(into.session.user_name, l, user_name_max); }},
    {"ALIAS", [](LineTarget& into, std::string_view l) { into.session.user_alias = cut(name_case(l), user_alias_max); }},
    {"HOURSLEFT", [](LineTarget& into, std::string_view l) {
         TimeValue t = read_time_value(l);
         if (t.count >= 1)
             add_minutes(into.session, t.numbers[0] * 60L); }},
    {"MINUTESLEFT", [](LineTarget& into, std::string_view l) {
         TimeValue t = read_time_value(l);
         if (t.count == 1)
             add_minutes(into.session, t.numbers[0]);
         else if (t.count >= 2)
             add_minutes(into.session, t.numbers[0] * 60L + t.numbers[1]); }},
    {"SECONDSLEFT", [](LineTarget& into, std::string_view l) {
         TimeValue t = read_time_value(l);
         if (t.count == 1)
             add_minutes(into.session, t.numbers[0] / 60);
         else if (t.count == 2)
             add_minutes(into.session, t.numbers[0] + t.numbers[1] / 60);
         else if (t.count == 3)
             add_minutes(into.session, t.numbers[0] * 60L + t.numbers[1] + t.numbers[2] / 60); }},
    {"ANSI", [](LineTarget& into, std::string_view l) { into.session.ansi_enabled = read_yes_no(l); }},
    {"AVATAR", [](LineTarget& into, std::string_view l) { into.session.avatar_enabled = read_yes_no(l); }},
    {"PAGEPAUSING", [](LineTarget& into, std::string_view l) { into.session.page_pausing = read_yes_no(l); }},
    {"SCREENLENGTH", [](LineTarget& into, std::string_view l) { into.session.screen_length = number16(l); }},
    {"SCREENCLEARING", [](LineTarget& into, std::string_view l) { into.session.screen_clearing = read_yes_no(l); }},
    {"SECURITY", [](LineTarget& into, std::string_view l) { into.session.security_level = number16(l); }},
    {"CITY", [](LineTarget& into, std::string_view l) { into.session.location = cut(name_case(l), location_max); }},
    // As the configuration's Node: work_out_node_number lets TASK win over it.
    {"NODE", [](LineTarget& into, std::string_view l) {
         into.config.node = static_cast<std::uint16_t>(leading_number_capped(l, node_number_max));
         into.config.node_given = true; }},
    {"SYSOPNAME", set_sysop_first_name},
    {"SYSOPFIRSTNAME", set_sysop_first_name},
    {"SYSOPLASTNAME", [](LineTarget& into, std::string_view l) {
         append_last_name(into.session.sysop_name, l, sysop_name_max); }},
    {"SYSTEMNAME", [](LineTarget& into, std::string_view l) { into.session.system_name = cut(std::string(l), system_name_max); }},
    {"RIP", [](LineTarget& into, std::string_view l) { into.session.rip_enabled = read_yes_no(l); }},
};

// The next line as a text-mode read sees it: CR LF and LF end it, the line end is removed, at
// most 254 characters are kept and the rest of a longer line is skipped. False at end of file.
bool read_custom_line(std::FILE* f, std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        int c = std::getc(f);
        if (c == EOF)
            return any;
        any = true;
        if (c == '\r') {
            int next = std::getc(f);
            if (next == '\n')
                return true;
            if (next != EOF)
                std::ungetc(next, f);
        } else if (c == '\n') {
            return true;
        }
        if (line.size() < custom_line_max)
            line += static_cast<char>(c);
    }
}

bool is_regular_file(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The drop-file directories; a drop-file path that names the drop file itself (the BBS passes
// the file's full path) stands for the directory that holds it.
std::vector<std::string> custom_file_directories(const Session& session)
{
    std::vector<std::string> dirs = drop_file_directories(session);
    const std::string& path = session.drop_file_path;
    if (path.empty() || dirs.empty() || dirs.front() != path)
        return dirs;
    std::optional<std::string> named = platform::find_path_nocase(path);
    if (named && !platform::is_directory(*named)) {
        std::string parent = platform::dir_part(*named);
        dirs.front() = parent.empty() ? std::string(".") : parent;
    }
    return dirs;
}

} // namespace

std::vector<std::string> drop_file_directories(const Session& session)
{
    std::vector<std::string> dirs;
    if (!session.drop_file_path.empty())
        dirs.push_back(session.drop_file_path);
    dirs.push_back(".");
    for (const char* var : {"RA", "QUICK", "PCB", "BBS"})
        if (const char* v = std::getenv(var))
            dirs.emplace_back(v);
    return dirs;
}

TimeValue read_time_value(std::string_view text)
{
    TimeValue t;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    while (t.count < 3) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            break;
        std::uint16_t value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
        t.numbers[t.count++] = value;
        if (i < text.size() && (text[i] == ':' || text[i] == '.' || text[i] == ',' || text[i] == ';'))
            ++i;
    }
    return t;
}

bool read_yes_no(std::string_view text)
{
    text = skip_blanks(text);
    if (text.empty())
        return false;
    return std::string_view("1TtYyGg").find(text.front()) != std::string_view::npos;
}

void apply_custom_line(Session& session, ConfigSettings& config, std::string_view line_type, std::string_view line)
{
    std::string wanted = upper_ascii(line_type);
    LineTarget target{session, config};
    for (const LineType& type : line_types) {
        if (type.name == wanted) {
            type.apply(target, line);
            return;
        }
    }
}

void begin_custom_file(Session& s, CustomFile& custom, std::FILE* stream)
{
    custom.stream.reset(stream);
    custom.at_end = false;
    skip_byte_order_mark(stream);
    s.drop_file_type = DropFileType::custom;
    s.ansi_enabled = true;
    s.avatar_enabled = false;
    s.rip_enabled = false;
    s.page_pausing = true;
    s.screen_clearing = true;
    s.screen_length = screen_length_default;
    s.time_left = 0;
    s.user_name = "Unknown User";
    s.location = "Unknown Location";
    s.security_level = 1;
}

void open_custom_file(Session& session, CustomFile& custom, std::string_view name)
{
    if (custom.stream || session.force_local || name.empty())
        return;
    // A name may carry directories of its own: they are looked for below each searched
    // directory, and only its last part is matched without regard to case. An absolute name
    // is looked for where it says.
    std::string sub_dir = platform::dir_part(name);
    std::string base = platform::base_part(name);
    if (base.empty())
        return;
    std::vector<std::string> dirs;
    if (name.front() == '/')
        dirs.push_back(sub_dir);
    else
        for (const std::string& dir : custom_file_directories(session))
            dirs.push_back(sub_dir.empty() ? dir : platform::join_path(dir, sub_dir));
    for (const std::string& dir : dirs) {
        std::optional<std::string> path = platform::find_file_nocase(dir, base);
        if (!path || !is_regular_file(*path))
            continue;
        // The first place that has the file wins, whether it opens or not.
        if (std::FILE* f = std::fopen(path->c_str(), "rb"))
            begin_custom_file(session, custom, f);
        return;
    }
}

void read_custom_file_line(Session& session, ConfigSettings& config, CustomFile& custom, std::string_view line_type)
{
    if (!custom.stream || custom.at_end)
        return;
    std::string line;
    if (!read_custom_line(custom.stream.get(), line)) {
        custom.at_end = true;
        return;
    }
    apply_custom_line(session, config, line_type, line);
}

} // namespace kit
