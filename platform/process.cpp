// fork, exec and waitpid. A pipe closed on exec tells a program that started from none that
// did: the parent reads end of file when one started, and a byte when the child gave up.
#include "platform/process.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "platform/signals.hpp"

namespace kit::platform {

namespace {

// Keeps SIGINT and SIGQUIT for the program while it lives.
struct KeyboardSignalsToProgram {
    KeyboardSignalsToProgram() { signals_ignore_keyboard(true); }
    ~KeyboardSignalsToProgram() { signals_ignore_keyboard(false); }
    KeyboardSignalsToProgram(const KeyboardSignalsToProgram&) = delete;
    KeyboardSignalsToProgram& operator=(const KeyboardSignalsToProgram&) = delete;
};

} // namespace

bool run_first_program(std::span<const std::string> programs)
{
    KeyboardSignalsToProgram keyboard;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    Fd report_read(report[0]), report_write(report[1]);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        signals_reset_for_child();
        for (const std::string& program : programs)
            ::execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        const char none = 1;
        (void)!::write(report_write.get(), &none, 1);
        ::_exit(127);
    }
    report_write.reset();
    char got = 0;
    ssize_t n;
    while ((n = ::read(report_read.get(), &got, 1)) < 0 && errno == EINTR) {
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return n == 0;
}

} // namespace kit::platform
