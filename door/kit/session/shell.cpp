// The system operator's shell (Alt+J): the console back in its normal mode, the shell run on
// it and waited for; its time is not counted against the caller. COMSPEC often names a DOS
// program that does not exist here: then SHELL, then /bin/sh.
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "door/kit/kit_state.hpp"
#include "door/kit/session/limits.hpp"
#include "door/kit/session/signals.hpp"

namespace kit {

namespace {

// Runs the first of the programs that starts, with no arguments, on the door's own terminal and
// waits for it; false when none of them could be started. A pipe closed on exec tells the two
// apart: it reaches end of file when a program started, and carries a byte when none did.
bool run_and_wait(const std::vector<std::string>& programs)
{
    ShellSignalGuard guard;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (pid == 0) {
        ::close(report[0]);
        for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE})
            std::signal(s, SIG_DFL);
        for (const std::string& program : programs)
            ::execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        const char none = 1;
        (void)!::write(report[1], &none, 1);
        ::_exit(127);
    }
    ::close(report[1]);
    char got = 0;
    ssize_t n;
    while ((n = ::read(report[0], &got, 1)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return n == 0;
}

} // namespace

std::vector<std::string> shell_programs()
{
    std::vector<std::string> programs;
    for (const char* var : {"COMSPEC", "SHELL"})
        if (const char* v = std::getenv(var); v != nullptr && *v != '\0' && v != std::string_view("/bin/sh"))
            if (programs.empty() || programs.back() != v)
                programs.emplace_back(v);
    programs.emplace_back("/bin/sh");
    return programs;
}

void run_shell(Kit& kit) { run_shell_with(kit, shell_programs()); }

void run_shell_with(Kit& kit, const std::vector<std::string>& programs)
{
    send_both(kit, shell_before_text);
    log_event(kit, "Invoking operating system shell");
    platform::channel_flush(kit.channel, 1000);
    refresh_console(kit);

    std::int64_t began = kit.clock.steady_ms();
    platform::console_suspend(kit.console);
    const bool ran = run_and_wait(programs);
    platform::console_resume(kit.console);
    kit.console.drawn_generation = ~0ull; // the shell drew over everything: draw it all again
    if (!ran)
        send_local(kit, shell_failed_text);
    std::int64_t now = kit.clock.steady_ms();

    kit.limits.minute_mark_ms += now - began;
    kit.limits.last_key_ms = now;
    kit.limits.warned = false;
    log_event(kit, "Returning from operating system shell");
    send_both(kit, shell_after_text);
    refresh_console(kit);
}

} // namespace kit
