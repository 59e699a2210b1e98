// The door's command line. The node comes first so that a path that happens to start with "-"
// still reaches the drop-file reader whole when no node is given.
#include "door/command_line.hpp"

namespace door {

namespace {

constexpr std::uint32_t node_max = 65535;

// 1 to 65535 in decimal digits and nothing else; 0 when the text is anything other.
std::uint16_t node_of(std::string_view text)
{
    if (text.empty() || text.size() > 5)
        return 0;
    std::uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n <= node_max ? static_cast<std::uint16_t>(n) : 0;
}

} // namespace

CommandLine parse_command_line(std::span<const char* const> args)
{
    CommandLine line;
    std::size_t next = 0;
    if (next < args.size() && std::string_view(args[next]).starts_with("-N")) {
        std::string_view given = std::string_view(args[next]).substr(2);
        ++next;
        if (given.empty() && next < args.size())
            given = args[next++];
        line.node = node_of(given);
        if (line.node == 0) {
            line.error = "-N needs a node number from 1 to 65535 before the drop file's path";
            return line;
        }
    }
    if (next >= args.size()) {
        line.local = true;
        return line;
    }
    // Whatever follows the path is passed over, as before the node could be given.
    line.drop_path = args[next];
    return line;
}

} // namespace door
