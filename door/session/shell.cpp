// The system operator's shell (Alt+J): the console back in its normal mode, the shell run on
// it and waited for; its time is not counted against the caller.
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "door/session/kit_state.hpp"
#include "door/session/limits.hpp"
#include "door/session/signals.hpp"

namespace kit {

namespace {

// Runs the program with no arguments on the door's own terminal and waits for it.
void run_and_wait(const std::string& program)
{
    ShellSignalGuard guard;
    pid_t pid = ::fork();
    if (pid < 0)
        return;
    if (pid == 0) {
        for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE})
            std::signal(s, SIG_DFL);
        ::execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::string shell_program()
{
    for (const char* var : {"COMSPEC", "SHELL"})
        if (const char* v = std::getenv(var); v != nullptr && *v != '\0')
            return v;
    return "/bin/sh";
}

void run_shell(Kit& kit)
{
    send_both(kit, shell_before_text);
    log_event(kit, "Invoking operating system shell");
    platform::channel_flush(kit.channel, 1000);
    refresh_console(kit);

    std::int64_t began = kit.clock.steady_ms();
    platform::console_suspend(kit.console);
    run_and_wait(shell_program());
    platform::console_resume(kit.console);
    kit.console.drawn_generation = ~0ull; // the shell drew over everything: draw it all again
    std::int64_t now = kit.clock.steady_ms();

    kit.limits.minute_mark_ms += now - began;
    kit.limits.last_key_ms = now;
    kit.limits.warned = false;
    log_event(kit, "Returning from operating system shell");
    send_both(kit, shell_after_text);
    refresh_console(kit);
}

} // namespace kit
