// Standard error set aside while the display libraries run.
#include "intro/os/quiet_stderr.hpp"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Builds with the sanitizers keep their reports on the real standard error.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace intro::os {

namespace {

int saved_fd = -1;  // the real standard error while it is set aside
int depth = 0;      // silence_stderr() calls not yet restored

void set_report_fd(int fd)
{
    if (__sanitizer_set_report_fd)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<long>(fd)));
}

} // namespace

void silence_stderr()
{
    if (depth++ > 0)
        return;
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    saved_fd = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_fd >= 0) {
        ::dup2(null, 2);
        set_report_fd(saved_fd);
    }
    ::close(null);
}

void restore_stderr()
{
    if (depth == 0 || --depth > 0)
        return;
    if (saved_fd < 0)
        return;
    std::fflush(stderr);
    ::dup2(saved_fd, 2);
    ::close(saved_fd);
    saved_fd = -1;
    set_report_fd(2);
}

void report(std::string_view text)
{
    const int fd = saved_fd >= 0 ? saved_fd : 2;
    std::fflush(stderr);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace intro::os
