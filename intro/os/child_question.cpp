// The child's answer comes back as one byte through a pipe.
#include "intro/os/child_question.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace intro::os {

bool ask_child(bool (*question)(), int timeout_ms)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        const char answer = question() ? '1' : '0';
        (void)!::write(fds[1], &answer, 1);
        ::_exit(0);  // nothing of the parent's to clean up
    }
    ::close(fds[1]);
    char answer = '0';
    pollfd ready{fds[0], POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) == 1)
        (void)!::read(fds[0], &answer, 1);
    else
        ::kill(pid, SIGKILL);  // a question that hangs counts as no
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return answer == '1';
}

} // namespace intro::os
