// The door's command line: an optional "-N <node>" (as many Linux BBS packages pass the node to
// a door), then the drop file's path, taken whole; later arguments are passed over.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace door {

struct CommandLine {
    std::uint16_t node = 0;   // 0: not given
    bool local = false;       // no drop-file path: a local session
    std::string drop_path;
    std::string error;        // empty when the line was understood
};

// The arguments after the program's name.
CommandLine parse_command_line(std::span<const char* const> args);

} // namespace door
