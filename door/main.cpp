// zanibuss: the joke door. Fills the kit's settings, starts the session, names the log after the
// node, probes the caller's terminal, logs the entry line and runs the joke loop.
#include <cstdio>
#include <string>

#include "door/command_line.hpp"
#include "door/joke_loop.hpp"
#include "door/kit/kit.hpp"

int main(int argc, char** argv)
{
    kit::Session& s = kit::session();
    // 1. The program title; 2. the footers are fixed texts of the joke loop.
    s.program_name = door::program_title;
    // 3. The configuration file, read by the kit.
    s.config_file_name = "ZANIBUS!.CFG";
    s.config_reading = true;
    // 4. "-N <node>" first, where the BBS passes it; then no argument: a local session; else the
    // argument is the drop-file path, taken whole: cut short, a node's path could name another
    // node's directory.
    const door::CommandLine line = door::parse_command_line({argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)});
    if (!line.error.empty()) {
        std::printf("%s: %s.\n", s.program_name.c_str(), line.error.c_str());
        return 0;
    }
    s.command_line_node = line.node;
    s.force_local = line.local;
    s.drop_file_path = line.drop_path;
    // 5. The session.
    kit::kit_start();
    // 6. The log after the node: ZANIBUS1.LOG, ZANIBUS12.LOG.
    char log_name[24];
    std::snprintf(log_name, sizeof log_name, "ZANIBUS%u.LOG", static_cast<unsigned>(s.node_number));
    s.log_file_name = log_name;
    // 7., 8. The caller's terminal; the first status page.
    kit::kit_detect_terminal();
    kit::kit_select_status_line(0);
    // 9. The entry line, the name an argument of a fixed pattern.
    char entry[80];
    std::snprintf(entry, sizeof entry, s.force_local ? "%s enters local" : "%s enters via BBS",
                  s.user_name.c_str());
    kit::kit_log(entry);
    // 10. The jokes; 11. back to the program's exit, which closes the session.
    if (!door::run_joke_loop())
        return 0;
    return 27;
}
