// The process's resident memory, for the benchmarks that check it does not grow.
#pragma once

#include <fstream>
#include <string>

namespace bench {

// VmRSS of /proc/self/status in kB, -1 when it cannot be read.
inline long resident_kb()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    return -1;
}

} // namespace bench
