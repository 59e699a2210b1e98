// Placeholder: no drop file is ever found.
#include "door/session/drop_files.hpp"

#include <cstdlib>

#include "door/session/kit_state.hpp"

namespace kit {

void work_out_node_number(Kit& kit)
{
    if (kit.session.node_number == 0)
        kit.session.node_number = 1;
}

std::string dorinfo_name(std::uint16_t) { return "DORINFO1.DEF"; }

std::vector<std::string> drop_file_directories(const Kit& kit)
{
    std::vector<std::string> dirs;
    if (!kit.session.drop_file_path.empty())
        dirs.push_back(kit.session.drop_file_path);
    dirs.push_back(".");
    for (const char* var : {"RA", "QUICK", "PCB", "BBS"})
        if (const char* v = std::getenv(var))
            dirs.emplace_back(v);
    return dirs;
}

bool read_drop_file(Kit&) { return false; }

void set_up_local_session(Kit& kit)
{
    Session& s = kit.session;
    s.drop_file_type = DropFileType::none;
    s.line_speed = 0;
    s.ansi_enabled = true;
    s.time_left = 60;
    s.location = "Unknown Location";
}

void apply_after_reading(Kit& kit)
{
    if (kit.session.sysop_name.empty())
        kit.session.sysop_name = "Sysop";
}

bool write_back_drop_file(Kit&) { return true; }

} // namespace kit
