// The process's resident memory, for the benchmarks that check it does not grow.
#pragma once

#include <fstream>
#include <string>

namespace bench {

// A number of /proc/<pid>/status ("VmRSS:" in kB, "Threads:"), -1 when it cannot be read.
inline long status_value(const std::string& pid, const std::string& field)
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string word;
    while (status >> word)
        if (word == field) {
            long value = 0;
            status >> value;
            return value;
        }
    return -1;
}

// VmRSS of /proc/self/status in kB, -1 when it cannot be read.
inline long resident_kb() { return status_value("self", "VmRSS:"); }

} // namespace bench
