// The system operator's shell (Alt+J): the console back in its normal mode, the shell run on it
// and waited for; its time is not counted against the caller.
#pragma once

#include <string>
#include <vector>

namespace kit {

struct Kit;

inline constexpr const char* shell_before_text = "\n\rPlease wait a moment...\n\r";
inline constexpr const char* shell_after_text = "\n\r...Thanks for waiting\n\r\n\r";
// On the local screen only, when no shell program could be started.
inline constexpr const char* shell_failed_text =
    "\n\rNo shell could be started (COMSPEC, SHELL, /bin/sh).\n\r";

// Alt+J: the system operator's shell on the local console.
void run_shell(Kit& kit);
// Alt+J with the programs given, tried in order; run_shell gives shell_programs().
void run_shell_with(Kit& kit, const std::vector<std::string>& programs);
// The shell programs, tried in this order until one starts: COMSPEC, SHELL, /bin/sh (those set).
std::vector<std::string> shell_programs();

} // namespace kit
