// Standard streams that stay harmless to print to.
#include "intro/os/standard_streams.hpp"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace intro::os {

void keep_output_harmless()
{
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0) {
            const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
}

} // namespace intro::os
