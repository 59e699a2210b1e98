// Starting a program on the door's own terminal and waiting for it to end (the system
// operator's shell). Ctrl+C and Ctrl+\ belong to the program while it runs.
#pragma once

#include <span>
#include <string>

namespace kit::platform {

// Runs the first of `programs` that starts, with no arguments, its path looked up as a shell
// does, and waits until it ends; false when none of them could be started.
bool run_first_program(std::span<const std::string> programs);

} // namespace kit::platform
