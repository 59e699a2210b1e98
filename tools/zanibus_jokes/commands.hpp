// The commands of zanibus-jokes: build, list, show, export, check.
#pragma once

#include <span>
#include <string>

namespace jokes {

// Runs one command line (without the program name). What the program would print goes to `out`
// (standard output) and `err` (standard error). Returns the exit status: 0 done, 1 a fault in
// the files or the sources, 2 a wrong command line.
int run_command(std::span<const std::string> args, std::string& out, std::string& err);

} // namespace jokes
