// The configuration file: finding it, reading its lines, the keyword table, and the settings
// that take effect only at the end of the set-up.
#include "door/kit/config/config_file.hpp"

#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>

#include "door/kit/config/custom_file.hpp"
#include "door/kit/config/text_fields.hpp"
#include "door/kit/session.hpp"
#include "platform/files.hpp"
#include "platform/visible_text.hpp"

namespace kit {

namespace {

constexpr std::uint16_t inactivity_timeout_max = 32767;

// What one reading of the file carries from line to line.
struct ConfigReader {
    Session& session;
    ConfigSettings& config;
    CustomFile custom; // open from its CustomFileName line to the end of the reading
    int line = 1;      // of the file, for the notes on values not understood
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

std::uint16_t number16(std::string_view v) { return static_cast<std::uint16_t>(leading_number(v)); }
std::uint8_t number8(std::string_view v) { return static_cast<std::uint8_t>(leading_number(v)); }

// A text setting: taken as written, cut to its length.
void set_text(std::string& field, std::string_view v, std::size_t max) { field = cut(std::string(v), max); }

// A path: taken whole, as the system takes it.
void set_path(std::string& field, std::string_view v) { field = std::string(v); }

struct Keyword {
    std::string_view name;                                      // as the table writes it
    void (*apply)(ConfigReader& r, std::string_view value);     // stores the value by its kind
};

ConfigSettings& cfg(ConfigReader& r) { return r.config; }

// CallerCharset: anything else keeps CP437, with a note for the log.
void set_caller_charset(ConfigReader& r, std::string_view v)
{
    if (equal_ignoring_case(v, "CP437")) {
        cfg(r).caller_charset = CallerCharset::cp437;
    } else if (equal_ignoring_case(v, "UTF-8") || equal_ignoring_case(v, "UTF8")) {
        cfg(r).caller_charset = CallerCharset::utf8;
    } else if (equal_ignoring_case(v, "Auto")) {
        cfg(r).caller_charset = CallerCharset::automatic;
    } else {
        cfg(r).caller_charset = CallerCharset::cp437;
        const std::string& file = r.session.config_file_name;
        cfg(r).notes.push_back((file.empty() ? std::string("door.cfg") : file) + " line " +
                               std::to_string(r.line) + ": CallerCharset \"" + platform::visible_text(v) +
                               "\" is not known (CP437, UTF-8 or Auto), CP437 used");
    }
}

// SocketTelnet: Yes (On) or No (Off); anything else keeps Auto, with a note for the log.
void set_socket_telnet(ConfigReader& r, std::string_view v)
{
    if (equal_ignoring_case(v, "Yes") || equal_ignoring_case(v, "On")) {
        cfg(r).socket_telnet = SocketTelnet::yes;
    } else if (equal_ignoring_case(v, "No") || equal_ignoring_case(v, "Off")) {
        cfg(r).socket_telnet = SocketTelnet::no;
    } else {
        cfg(r).socket_telnet = SocketTelnet::automatic;
        if (equal_ignoring_case(v, "Auto"))
            return;
        const std::string& file = r.session.config_file_name;
        cfg(r).notes.push_back((file.empty() ? std::string("door.cfg") : file) + " line " +
                               std::to_string(r.line) + ": SocketTelnet \"" + platform::visible_text(v) +
                               "\" is not known (Auto, Yes or No), Auto used");
    }
}

// The keyword table, in its documented order, then this platform's SerialDevice, CallerCharset,
// LocalConsole and SocketTelnet.
constexpr Keyword keywords[] = {
    {"Node", [](ConfigReader& r, std::string_view v) {
         cfg(r).node = static_cast<std::uint16_t>(leading_number_capped(v, node_number_max));
         cfg(r).node_given = true; }},
    {"BBSDir", [](ConfigReader& r, std::string_view v) {
         set_path(cfg(r).bbs_dir, v);
         cfg(r).bbs_dir_given = true;
         r.session.drop_file_path = cfg(r).bbs_dir; }},
    {"DoorDir", [](ConfigReader& r, std::string_view v) {
         set_path(cfg(r).door_dir, v);
         cfg(r).door_dir_given = true; }},
    {"LogFileName", [](ConfigReader& r, std::string_view v) {
         set_path(cfg(r).log_file_name, v);
         r.session.log_file_name = cfg(r).log_file_name; }},
    {"DisableLogging", [](ConfigReader& r, std::string_view) { cfg(r).logging_disabled = true; }},
    {"SundayPagingHours", [](ConfigReader& r, std::string_view v) { cfg(r).paging_hours[0] = v; }},
    {"MondayPagingHours", [](ConfigReader& r, std::string_view v) { cfg(r).paging_hours[1] = v; }},
    {"TuesdayPagingHours", [](ConfigReader& r, std::string_view v) { cfg(r).paging_hours[2] = v; }},
    {"WednesdayPagingHours", [](ConfigReader& r, std::string_view v) { cfg(r).paging_hours[3] = v; }},
    {"ThursdayPagingHours", [](ConfigReader& r, std::string_view v) { cfg(r).paging_hours[4] = v; }},
    {"FridayPagingHours", [](ConfigReader& r, std::string_view v) { cfg(r).paging_hours[5] = v; }},
    {"SaturdayPagingHours", [](ConfigReader& r, std::string_view v) { cfg(r).paging_hours[6] = v; }},
    {"MaximumDoorTime", [](ConfigReader& r, std::string_view v) {
         cfg(r).max_door_time = number16(v);
         cfg(r).max_door_time_given = true; }},
    // An empty name ("SysopName ; set me") is no name: the drop file's or the default stays.
    {"SysopName", [](ConfigReader& r, std::string_view v) {
         if (v.empty())
             return;
         set_text(cfg(r).sysop_name, v, config_name_max);
         cfg(r).sysop_name_given = true; }},
    {"SystemName", [](ConfigReader& r, std::string_view v) {
         if (v.empty())
             return;
         set_text(cfg(r).system_name, v, config_name_max);
         cfg(r).system_name_given = true; }},
    {"SwappingDisable", [](ConfigReader& r, std::string_view) { cfg(r).swapping_disable = true; }},
    {"SwappingDir", [](ConfigReader& r, std::string_view v) { set_path(cfg(r).swapping_dir, v); }},
    {"SwappingNoEMS", [](ConfigReader& r, std::string_view) { cfg(r).swapping_no_ems = true; }},
    {"LockedBPS", [](ConfigReader& r, std::string_view v) { cfg(r).locked_bps = leading_number(v); }},
    {"SerialPort", [](ConfigReader& r, std::string_view v) {
         cfg(r).serial_port = static_cast<std::int16_t>(number16(v));
         cfg(r).serial_port_given = true; }},
    {"CustomFileName", [](ConfigReader& r, std::string_view v) {
         cfg(r).custom_file_name = v;
         open_custom_file(r.session, r.custom, v); }},
    {"CustomFileLine", [](ConfigReader& r, std::string_view v) { read_custom_file_line(r.session, r.config, r.custom, v); }},
    {"InactivityTimeout", [](ConfigReader& r, std::string_view v) {
         cfg(r).inactivity_timeout = number16(v);
         cfg(r).inactivity_timeout_given = true; }},
    {"PageDuration", [](ConfigReader& r, std::string_view v) { cfg(r).page_duration = number16(v); }},
    {"ChatUserColour", [](ConfigReader& r, std::string_view v) { cfg(r).chat_user_colour = read_colour_value(v); }},
    {"ChatSysopColour", [](ConfigReader& r, std::string_view v) { cfg(r).chat_sysop_colour = read_colour_value(v); }},
    {"FileListTitleColour", [](ConfigReader& r, std::string_view v) { cfg(r).file_list_colours[0] = read_colour_value(v); }},
    {"FileListNameColour", [](ConfigReader& r, std::string_view v) { cfg(r).file_list_colours[1] = read_colour_value(v); }},
    {"FileListSizeColour", [](ConfigReader& r, std::string_view v) { cfg(r).file_list_colours[2] = read_colour_value(v); }},
    {"FileListDescriptionColour", [](ConfigReader& r, std::string_view v) { cfg(r).file_list_colours[3] = read_colour_value(v); }},
    {"FileListOfflineColour", [](ConfigReader& r, std::string_view v) { cfg(r).file_list_colours[4] = read_colour_value(v); }},
    {"Personality", [](ConfigReader& r, std::string_view v) { set_text(cfg(r).personality, v, config_personality_max); }},
    {"NoFossil", [](ConfigReader& r, std::string_view) { cfg(r).no_fossil = true; }},
    {"PortAddress", [](ConfigReader& r, std::string_view v) { cfg(r).port_address = leading_hex_number(v); }},
    {"PortIRQ", [](ConfigReader& r, std::string_view v) {
         std::uint8_t irq = number8(v);
         cfg(r).port_irq = irq >= 1 && irq <= 14 ? irq : 0; }},
    {"ReceiveBuffer", [](ConfigReader& r, std::string_view v) {
         std::uint16_t n = number16(v);
         cfg(r).receive_buffer = n != 0 ? n : ConfigSettings{}.receive_buffer; }},
    {"TransmitBuffer", [](ConfigReader& r, std::string_view v) {
         std::uint16_t n = number16(v);
         cfg(r).transmit_buffer = n != 0 ? n : ConfigSettings{}.transmit_buffer; }},
    {"PagePromptColour", [](ConfigReader& r, std::string_view v) { cfg(r).page_prompt_colour = read_colour_value(v); }},
    {"LocalMode", [](ConfigReader& r, std::string_view) {
         cfg(r).local_mode = true;
         r.session.force_local = true; }},
    {"PopupMenuTitleColour", [](ConfigReader& r, std::string_view v) { cfg(r).popup_menu_colours[0] = read_colour_value(v); }},
    {"PopupMenuBorderColour", [](ConfigReader& r, std::string_view v) { cfg(r).popup_menu_colours[1] = read_colour_value(v); }},
    {"PopupMenuTextColour", [](ConfigReader& r, std::string_view v) { cfg(r).popup_menu_colours[2] = read_colour_value(v); }},
    {"PopupMenuKeyColour", [](ConfigReader& r, std::string_view v) { cfg(r).popup_menu_colours[3] = read_colour_value(v); }},
    {"PopupMenuHighlightColour", [](ConfigReader& r, std::string_view v) { cfg(r).popup_menu_colours[4] = read_colour_value(v); }},
    {"PopupMenuHighKeyColour", [](ConfigReader& r, std::string_view v) { cfg(r).popup_menu_colours[5] = read_colour_value(v); }},
    {"NoFIFO", [](ConfigReader& r, std::string_view) { cfg(r).no_fifo = true; }},
    {"FIFOTriggerSize", [](ConfigReader& r, std::string_view v) {
         std::uint8_t n = number8(v);
         cfg(r).fifo_trigger_size = n == 1 || n == 4 || n == 8 || n == 14 ? n : 4; }},
    {"DisableDTR", [](ConfigReader& r, std::string_view v) { set_text(cfg(r).disable_dtr, v, config_name_max); }},
    {"NoDTRDisable", [](ConfigReader& r, std::string_view) { cfg(r).no_dtr_disable = true; }},
    {"SerialDevice", [](ConfigReader& r, std::string_view v) { set_path(cfg(r).serial_device, v); }},
    {"CallerCharset", set_caller_charset},
    {"LocalConsole", [](ConfigReader& r, std::string_view) { cfg(r).local_console = true; }},
    {"SocketTelnet", set_socket_telnet},
};

// The keyword of a line: the run of non-blanks after the leading blanks.
std::string_view keyword_of(std::string_view line)
{
    line = skip_blanks(line);
    std::size_t k = 0;
    while (k < line.size() && !is_blank(line[k]) && line[k] != ';' && line[k] != '\r' && line[k] != '\n')
        ++k;
    return line.substr(0, k);
}

// One whole line: comment cut, keyword, value, effect.
void read_line(ConfigReader& r, std::string_view line)
{
    std::size_t end = line.find_first_of("\r\n;");
    if (end != std::string_view::npos)
        line = line.substr(0, end);
    line = skip_blanks(line);
    if (line.empty())
        return;
    const std::string_view keyword = keyword_of(line);
    std::string_view value = trim_blanks_right(skip_blanks(line.substr(keyword.size())));
    for (const Keyword& entry : keywords) {
        if (equal_ignoring_case(keyword, entry.name)) {
            entry.apply(r, value);
            return;
        }
    }
}

// The next line of the file with its line feed (CR LF counted as one), or the last one without.
// False at the end, and when the line runs past config_line_max characters (too_long set).
bool read_whole_line(std::FILE* f, std::string& line, bool& too_long)
{
    line.clear();
    too_long = false;
    for (;;) {
        int c = std::getc(f);
        if (c == EOF)
            break;
        if (c == '\r') {
            int next = std::getc(f);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, f);
        }
        if (c == '\n') {
            line += '\n';
            return true;
        }
        if (line.size() == config_line_max) {
            too_long = true;
            return false;
        }
        line += static_cast<char>(c);
    }
    return !line.empty();
}

bool is_regular_file(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The file under its name, else the part after the last "/" in the current directory; each
// found without regard to case. Null when neither opens.
std::FILE* open_config_file(const std::string& name)
{
    std::optional<std::string> path = platform::find_path_nocase(name);
    if (!path && name.find('/') != std::string::npos)
        path = platform::find_file_nocase("", platform::base_part(name));
    if (!path || !is_regular_file(*path))
        return nullptr;
    return std::fopen(path->c_str(), "rb");
}

bool change_directory(const std::string& dir)
{
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    return !ec;
}

} // namespace

void read_config_stream(Session& session, ConfigSettings& config, std::FILE* stream)
{
    ConfigReader reader{session, config, {}};
    // A file saved as UTF-8 by an editor elsewhere may start with a byte-order mark.
    skip_byte_order_mark(stream);
    std::string line;
    bool too_long = false;
    while (read_whole_line(stream, line, too_long)) {
        read_line(reader, line);
        ++reader.line;
    }
    if (too_long) {
        const std::string& file = session.config_file_name;
        config.error = (file.empty() ? std::string("door.cfg") : file) + ": line " + std::to_string(reader.line) +
                       ": longer than " + std::to_string(config_line_max) + " characters";
    }
    // The custom file closes with the reader.
}

bool read_config_file(Session& session, ConfigSettings& config)
{
    const std::string& given = session.config_file_name;
    config.start_dir = platform::current_directory();
    std::FILE* f = open_config_file(given.empty() ? std::string("door.cfg") : given);
    if (!f)
        return given.empty();
    read_config_stream(session, config, f);
    std::fclose(f);
    return config.error.empty();
}

std::uint8_t read_colour_value(std::string_view value)
{
    static constexpr std::string_view colour_words[] = {
        "BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "YELLOW", "WHITE", "BROWN", "GREY",
    };
    static constexpr std::uint8_t colour_numbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 7};
    std::uint8_t attr = 0x07;
    bool foreground_set = false;
    while (!(value = skip_blanks(value)).empty()) {
        std::size_t n = 0;
        while (n < value.size() && !is_blank(value[n]))
            ++n;
        std::string word = upper_ascii(value.substr(0, n));
        value.remove_prefix(n);
        if (word == "BRIGHT") {
            attr |= 0x08;
            continue;
        }
        if (word == "FLASHING") {
            attr |= 0x80;
            continue;
        }
        for (std::size_t i = 0; i < std::size(colour_words); ++i) {
            if (word != colour_words[i])
                continue;
            if (!foreground_set)
                attr = static_cast<std::uint8_t>((attr & ~0x07) | colour_numbers[i]);
            else
                attr = static_cast<std::uint8_t>((attr & ~0x70) | (colour_numbers[i] << 4));
            foreground_set = true;
            break;
        }
    }
    return attr;
}

void apply_serial_settings(Session& s, const ConfigSettings& c)
{
    if (s.force_local || s.line_speed == 0)
        return;
    if (c.serial_port_given)
        s.port_number = c.serial_port;
    if (c.locked_bps != 1)
        s.line_speed = c.locked_bps;
}

void apply_config_at_end_of_setup(Session& s, ConfigSettings& c)
{
    if (c.chat_user_colour == 0)
        c.chat_user_colour = default_chat_user_colour;
    if (c.chat_sysop_colour == 0)
        c.chat_sysop_colour = default_chat_sysop_colour;
    if (c.page_prompt_colour == 0)
        c.page_prompt_colour = default_page_prompt_colour;
    if (s.log_file_name.empty())
        s.log_file_name = "DOOR.LOG";

    // Held back so that they win over the drop file.
    if (c.inactivity_timeout_given && c.inactivity_timeout != 0 &&
        c.inactivity_timeout <= inactivity_timeout_max)
        s.inactivity_timeout = c.inactivity_timeout;
    if (c.sysop_name_given)
        s.sysop_name = c.sysop_name;
    if (c.system_name_given)
        s.system_name = c.system_name;
    if (c.door_dir_given) {
        std::string dir = c.door_dir;
        if (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        // A directory that cannot be entered leaves the session where it is, without a word.
        change_directory(dir);
    }
}

void restore_start_directory(const ConfigSettings& config)
{
    if (!config.door_dir_given || config.start_dir.empty())
        return;
    // At the session's end there is nothing more to do when the start directory has gone.
    change_directory(config.start_dir);
}

} // namespace kit
