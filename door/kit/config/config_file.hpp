// The configuration file: its keyword table, the settings it holds, and when they take effect.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct Session;

// Every line is read whole, up to this many characters before its line end: more than any path
// the system takes. A longer line is refused (the reading stops with an error naming the file
// and the line), never read as a line and the rest of it as another.
inline constexpr std::size_t config_line_max = 8192;
// Lengths the text settings are cut to.
inline constexpr std::size_t config_name_max = 39;        // SysopName, SystemName, DisableDTR
inline constexpr std::size_t config_personality_max = 32;

// Colour defaults applied at the end of the set-up to a colour still 0.
inline constexpr std::uint8_t default_chat_user_colour = 0x0F;
inline constexpr std::uint8_t default_chat_sysop_colour = 0x0C;
inline constexpr std::uint8_t default_page_prompt_colour = 0x0F;

// CallerCharset: what the caller's terminal is sent (CP437 as it is, UTF-8, or found out by the
// terminal detection).
enum class CallerCharset { cp437, utf8, automatic };

// SocketTelnet: whether a socket handed down in DOOR32.SYS speaks telnet. Auto: yes, except
// where the BBS is known to decode telnet itself and pass the door plain data.
enum class SocketTelnet { automatic, yes, no };

// Every keyword of the configuration file, with its value and whether its line was present.
// Keywords that change nothing in this system are kept all the same.
struct ConfigSettings {
    bool node_given = false;            std::uint16_t node = 0;         // above 65535 taken as 65535
    bool bbs_dir_given = false;         std::string bbs_dir;            // also drop_file_path
    bool door_dir_given = false;        std::string door_dir;           // made current at the end
    std::string log_file_name;                                          // also log_file_name
    bool logging_disabled = false;      // DisableLogging
    std::string paging_hours[7];        // Sunday..Saturday, kept only
    bool max_door_time_given = false;   std::uint16_t max_door_time = 0; // minutes, 0 = no cap
    bool sysop_name_given = false;      std::string sysop_name;         // 39; replaces the drop file's
    bool system_name_given = false;     std::string system_name;        // 39; replaces the drop file's
    bool swapping_disable = false;      // SwappingDisable
    std::string swapping_dir;
    bool swapping_no_ems = false;       // SwappingNoEMS
    std::uint32_t locked_bps = 1;       // 1 = no lock, 0 = run without the port
    bool serial_port_given = false;     std::int16_t serial_port = 0;   // 0 = COM1
    std::string custom_file_name;       // CustomFileName as written
    bool inactivity_timeout_given = false; std::uint16_t inactivity_timeout = 0; // seconds
    std::uint16_t page_duration = 0;    // kept only
    std::uint8_t chat_user_colour = 0;  // 0 = not given; default 0x0F
    std::uint8_t chat_sysop_colour = 0; // default 0x0C
    std::uint8_t file_list_colours[5] = {}; // title, name, size, description, offline; kept only
    std::string personality;                                            // 32, kept only
    bool no_fossil = false;             // kept only
    std::uint16_t port_address = 0;     // 0 = default; kept only
    std::uint8_t port_irq = 0;          // 0 = default; only 1..14 taken; kept only
    std::uint16_t receive_buffer = 256;  // bytes; 0 in the file keeps this
    std::uint16_t transmit_buffer = 3072; // bytes; 0 in the file keeps this
    std::uint8_t page_prompt_colour = 0; // default 0x0F
    bool local_mode = false;            // LocalMode: also force_local
    std::uint8_t popup_menu_colours[6] = {}; // title, border, text, key, highlight, high key; kept only
    bool no_fifo = false;               // kept only
    std::uint8_t fifo_trigger_size = 4; // 1, 4, 8 or 14; kept only
    std::string disable_dtr;                                            // 39, kept only
    bool no_dtr_disable = false;        // kept only
    std::string serial_device;          // this platform: a device path, "stdio", or empty
    bool local_console = false;         // this platform: LocalConsole, the door's terminal is the console of a caller's session
    CallerCharset caller_charset = CallerCharset::cp437; // this platform: CP437, UTF-8 (UTF8), Auto
    SocketTelnet socket_telnet = SocketTelnet::automatic; // this platform: Auto, Yes, No
    std::vector<std::string> notes;     // values not understood, with their line: logged when the log opens
    std::string error;                  // a line that could not be read ("ZANIBUS!.CFG: line 3: ..."), empty when none
    std::string start_dir;              // directory current while the file was read
};

// Reads the configuration file named in session.config_file_name into `config` and the session
// values its lines set (with a custom door-information file when one is defined). Returns false
// when the file cannot be opened and the name was not empty, and when a line cannot be read:
// config.error then names the file and the line, for the caller to say.
bool read_config_file(Session& session, ConfigSettings& config);

// The line-by-line reading of an open configuration file, as read_config_file does it after
// opening (the custom file, if one is opened, is closed before it returns). For tests and fuzzing.
// A line too long to be read stops it with config.error set.
void read_config_stream(Session& session, ConfigSettings& config, std::FILE* stream);

// A colour value: the colour words read from attribute 0x07.
std::uint8_t read_colour_value(std::string_view value);

// Just before the caller channel is opened, in a remote session with a line speed: SerialPort
// replaces the drop file's port and LockedBPS its speed (0 runs the session without the port).
// The drop file's own speed stays in drop_line_speed for the write-back.
void apply_serial_settings(Session& session, const ConfigSettings& config);

// After the drop file: colour defaults, "DOOR.LOG", then the held-back settings in their order
// (InactivityTimeout, SysopName, SystemName, DoorDir).
void apply_config_at_end_of_setup(Session& session, ConfigSettings& config);

// Makes the directory that was current while the file was read current again (DoorDir undone).
void restore_start_directory(const ConfigSettings& config);

} // namespace kit
