// The configuration file: its keyword table, the settings it holds, and when they take effect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

struct Kit;

// Every keyword of the configuration file, with its value and whether its line was present.
struct ConfigSettings {
    bool node_given = false;            std::uint16_t node = 0;
    bool bbs_dir_given = false;         std::string bbs_dir;            // 59
    bool door_dir_given = false;        std::string door_dir;           // 79
    std::string log_file_name;                                          // 79
    bool logging_disabled = false;
    std::string paging_hours[7];                                        // Sunday..Saturday, kept only
    bool max_door_time_given = false;   std::uint16_t max_door_time = 0;
    bool sysop_name_given = false;      std::string sysop_name;         // 39
    bool system_name_given = false;     std::string system_name;        // 39
    bool swapping_disable = false;
    std::string swapping_dir;                                           // 79
    bool swapping_no_ems = false;
    std::uint32_t locked_bps = 1;       // 1 = no lock, 0 = run without the port
    bool serial_port_given = false;     std::int16_t serial_port = 0;
    std::string custom_file_name;
    bool inactivity_timeout_given = false; std::uint16_t inactivity_timeout = 0;
    std::uint16_t page_duration = 0;
    std::uint8_t chat_user_colour = 0;  // 0 = not given; default 0x0F
    std::uint8_t chat_sysop_colour = 0; // default 0x0C
    std::uint8_t file_list_colours[5] = {};
    std::string personality;                                            // 32
    bool no_fossil = false;
    std::uint16_t port_address = 0;     // 0 = default
    std::uint8_t port_irq = 0;          // 0 = default
    std::uint16_t receive_buffer = 256;
    std::uint16_t transmit_buffer = 3072;
    std::uint8_t page_prompt_colour = 0; // default 0x0F
    bool local_mode = false;
    std::uint8_t popup_menu_colours[6] = {};
    bool no_fifo = false;
    std::uint8_t fifo_trigger_size = 4;
    std::string disable_dtr;                                            // 39
    bool no_dtr_disable = false;
    std::string serial_device;          // this platform: a device path, "stdio", or empty
    std::string start_dir;              // directory current while the file was read
};

// Reads the configuration file named in kit.session (with a custom door-information file when
// one is defined). Returns false when the file cannot be opened and the name was not empty.
bool read_config_file(Kit& kit);

// A colour value: the colour words read from attribute 0x07.
std::uint8_t read_colour_value(std::string_view value);

// After the drop file: colour defaults, "DOOR.LOG", then the held-back settings in their order
// (InactivityTimeout, SysopName, SystemName, DoorDir).
void apply_config_at_end_of_setup(Kit& kit);

// Makes the directory that was current while the file was read current again (DoorDir undone).
void restore_start_directory(Kit& kit);

} // namespace kit
