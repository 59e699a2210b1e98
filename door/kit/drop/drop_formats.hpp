// The text drop-file formats: a reader per format from the file's bytes into the session
// values, and the write-back text of the formats that are written back, both worked from the
// format's table (drop_tables.hpp). They touch no file, so tests and fuzz targets call them
// directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "door/kit/drop/drop_files.hpp"
#include "door/kit/session.hpp"

namespace kit::drop {

// Each reader fills `session` and `memory` (lines as read, what followed them) and sets
// session.drop_file_type. On failure it returns false with memory.error naming the line.
bool read_dorinfo(std::string_view text, Session& session, DropFileMemory& memory);
bool read_chain_txt(std::string_view text, Session& session, DropFileMemory& memory);
// DOOR.SYS in its short, long and five-line forms.
bool read_door_sys(std::string_view text, Session& session, DropFileMemory& memory);
bool read_callinfo(std::string_view text, Session& session, DropFileMemory& memory);
// SFDOORS.DAT and the four other names with its layout.
bool read_sfdoors(std::string_view text, Session& session, DropFileMemory& memory);
bool read_door32(std::string_view text, Session& session, DropFileMemory& memory);

// The new text of a text drop file of session.drop_file_type: the lines in their order, kept
// lines as read, the session's lines from its values, then what followed the lines read.
// nullopt for the formats that are not written back as text.
std::optional<std::string> render_drop_file(const Session& session, const DropFileMemory& memory);

} // namespace kit::drop
