// zanibuss: the joke door. Fills the kit's settings, starts the session and runs the joke loop.
#include "door/session/kit.hpp"

int main()
{
    kit::Session& s = kit::session();
    s.program_name = "ZANIBUSS! V1.00";
    s.config_file_name = "ZANIBUS!.CFG";
    s.config_reading = true;
    s.force_local = true;
    kit::kit_start();
    return 27;
}
