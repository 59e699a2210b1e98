// Drop files: the node number, finding the BBS's drop file, reading each format into the session
// values, the local session, and writing the file back at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/kit/drop/exitinfo.hpp"
#include "door/kit/session.hpp"

namespace kit::platform {
struct FileSystem;
}

namespace kit {

struct ConfigSettings;

// What a reader keeps for the write-back.
struct DropFileMemory {
    std::string head;                    // a byte-order mark before line 1, written back before it
    std::vector<std::string> lines;      // every line as read, line end included; line i+1 at [i]
    std::string rest;                    // what followed the last line read, written back unchanged
    Session as_read;                     // the session values as the reader left them: a line whose
                                         // values are still these goes back as it was read
    std::vector<std::uint8_t> exitinfo;  // the bytes of EXITINFO.BBS that were read
    ExitinfoFields exitinfo_fields;      // the record's fields as read, for the write-back
    int door_sys_line5_case = 0;         // DOOR.SYS line 5 held: 0 the speed, 1 "N", 2 "Y"
    bool sfdoors_optional_present = false;
    int door32_comm_type = 0;            // DOOR32.SYS line 1: 0 local, 1 serial, 2 telnet
    int door32_handle = -1;              // DOOR32.SYS line 2: the inherited descriptor
    std::string door32_software;         // DOOR32.SYS line 4: the BBS package and its version
    std::string error;                   // when reading failed: what was wrong, and where
    std::string write_path;              // drop_file_name made absolute when it was read, so that
                                         // a change of directory (DoorDir) does not move the write-back
};

// TASK, then the configuration's Node, then 1.
void work_out_node_number(Session& session, const ConfigSettings& config);
// Neither TASK nor the configuration's Node says which node this is.
bool node_number_unset(const Session& session, const ConfigSettings& config);
// The node a DORINFO name stands for, as dorinfo_name names them ('0'..'9', 'A'..'Z' in any
// case); nothing for a name of another shape.
std::optional<std::uint16_t> node_of_dorinfo_name(std::string_view path);
// The node's DORINFO name: DORINFO<n>.DEF for 0..9, A..Z for 10..35, else DORINFO1.DEF.
std::string dorinfo_name(std::uint16_t node);
// Chooses the drop file (drop_search.hpp) and reads it into the session and `memory`; the
// configuration's Node tells whether a DORINFO name gives the node. False means the start-up
// fails with the drop-file message; memory.error then says why, for the caller to say.
bool read_drop_file(Session& session, DropFileMemory& memory, const ConfigSettings& config);
// A local session: no drop file (the location from the configuration's SystemName).
void set_up_local_session(Session& session, const ConfigSettings& config);
// Right after reading: the door-time cap (MaximumDoorTime) and "Sysop".
void apply_after_reading(Session& session, DropFileMemory& memory, const ConfigSettings& config);
// At the end: the drop file written back through `files` as its format wants, to the file the
// BBS reads. False when writing failed; the old file is then left as it was and memory.error
// says why.
bool write_back_drop_file(const Session& session, DropFileMemory& memory, const platform::FileSystem& files);

} // namespace kit
