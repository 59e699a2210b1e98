// The session record: the door's settings and the values taken from the drop file or the local
// set-up. One Session lives in the program's Kit for the whole run.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

enum class DropFileType {
    none,            // local session, or nothing read
    dorinfo,
    exitinfo_base,   // 452..476 bytes
    exitinfo_medium, // 477..1492 bytes
    exitinfo_ext,    // 1493..2362 bytes: base record with extension
    exitinfo_large,  // 2363 bytes or more
    chain_txt,
    sfdoors,
    door_sys_short,  // 31..51 lines
    door_sys_long,   // 52 lines
    door_sys_five,   // the five-line file named DOOR.SYS
    callinfo,
    custom,
    door32,
};

inline bool is_exitinfo(DropFileType type)
{
    return type == DropFileType::exitinfo_base || type == DropFileType::exitinfo_medium ||
           type == DropFileType::exitinfo_ext || type == DropFileType::exitinfo_large;
}

// Field limits of the record (characters, terminator not counted), for every reader alike.
inline constexpr std::size_t user_name_max = 35;
inline constexpr std::size_t user_alias_max = 35;
inline constexpr std::size_t location_max = 25;
inline constexpr std::size_t sysop_name_max = 39;
inline constexpr std::size_t system_name_max = 39;
inline constexpr std::size_t log_file_name_max = 79;
// The highest node number; a larger one read from a number is taken as this.
inline constexpr std::uint16_t node_number_max = 65535;
// The screen length when nothing gives one (and for a record that says 0).
inline constexpr std::uint16_t screen_length_default = 23;
// No session is longer than a day: the cap on the door time, and the bound above which a time
// left can only be seconds.
inline constexpr int minutes_per_day = 1440;

struct Session {
    // --- settings the door writes before kit_start ---
    std::string program_name;       // heads log blocks and fatal messages
    std::string config_file_name;   // "ZANIBUS!.CFG"; empty means "door.cfg", missing allowed
    bool config_reading = false;    // configuration-file reading switched on
    bool force_local = false;       // no drop file, no caller channel
    std::string drop_file_path;     // command-line path (or BBSDir), taken whole
    std::uint16_t command_line_node = 0; // "-N <node>" before the path, 0 = not given; ahead of TASK and Node
    std::string log_file_name;      // set by the door right after kit_start

    // --- values from the drop file or the local set-up ---
    std::string user_name;          // at most user_name_max characters
    std::string user_alias;         // at most user_alias_max characters
    std::uint16_t node_number = 0;
    std::int16_t port_number = 0;   // 0 = first port; -1 = none
    std::uint32_t line_speed = 0;   // 0 = local session
    std::uint32_t drop_line_speed = 0; // line_speed as the drop file gave it, restored at the end
    bool ansi_enabled = false;
    bool avatar_enabled = false;
    bool rip_enabled = false;
    bool caller_utf8 = false;       // the caller is sent UTF-8 (CallerCharset, or found by the detection)
    bool page_pausing = true;
    bool screen_clearing = true;
    std::int16_t time_left = 0;     // minutes
    std::uint16_t security_level = 0;
    bool locked_out = false;        // the system operator locked the caller out: level 0 goes back
    std::uint16_t screen_length = screen_length_default;
    std::string location;           // at most location_max characters
    std::string sysop_name;         // at most sysop_name_max characters
    std::string system_name;        // at most system_name_max characters
    DropFileType drop_file_type = DropFileType::none;
    std::string drop_file_name;     // full path of the chosen drop file
    std::string drop_file_dir;      // directory it was found in
    int status_page = 0;            // local status line page, 8 = none

    // --- time figures ---
    std::int64_t session_start_ms = 0;  // steady clock at the end of start-up
    int time_left_at_start = 0;     // minutes, before the door-time cap
    int time_withheld = 0;          // minutes held back by MaximumDoorTime
    int time_used_adjust = 0;       // minutes to add to EXITINFO's time used: negative when the sysop gave minutes

    // --- limits of the running session ---
    std::uint16_t inactivity_timeout = 200; // seconds, 0 = off
    std::uint16_t inactivity_warning = 10;  // seconds before the timeout
    bool caller_keyboard_enabled = true;    // Alt+K
};

} // namespace kit
