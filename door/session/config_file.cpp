// Placeholder reader: opens the file and takes SerialDevice and LocalMode only.
#include "door/session/config_file.hpp"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "door/session/kit_state.hpp"

namespace kit {

bool read_config_file(Kit& kit)
{
    std::string name = kit.session.config_file_name.empty() ? "door.cfg" : kit.session.config_file_name;
    std::FILE* f = std::fopen(name.c_str(), "r");
    if (!f)
        return kit.session.config_file_name.empty();
    char line[257];
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\r\n;")] = 0;
        char key[257] = {}, value[257] = {};
        std::sscanf(line, " %256s %256[^\n]", key, value);
        if (::strcasecmp(key, "SerialDevice") == 0)
            kit.config.serial_device = value;
        if (::strcasecmp(key, "LocalMode") == 0)
            kit.session.force_local = true;
    }
    std::fclose(f);
    return true;
}

std::uint8_t read_colour_value(std::string_view) { return 0x07; }

void apply_config_at_end_of_setup(Kit& kit)
{
    if (kit.session.log_file_name.empty())
        kit.session.log_file_name = "DOOR.LOG";
}

void restore_start_directory(Kit&) {}

} // namespace kit
