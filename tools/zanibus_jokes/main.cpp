// zanibus-jokes: builds the door's joke database from UTF-8 sources, and lists, shows, exports
// and checks it.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zanibus_jokes/commands.hpp"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out, err;
    int status = jokes::run_command(args, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return std::ferror(stdout) ? 1 : status;
}
