// Xvfb and the programs started on it, for the tests that need a real X display.
#include "support/xvfb.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_x11 {

namespace {

std::vector<char*> pointers(std::vector<std::string>& v)
{
    std::vector<char*> p;
    for (std::string& s : v)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Spawned with standard output to `out` (or /dev/null), standard error to /dev/null.
pid_t spawn_to(std::vector<std::string> argv, std::vector<std::string> env, int out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Descriptors of the test (a pty's master above all) stay with the test.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != out && fcntl(fd, F_GETFD) != -1)
            posix_spawn_file_actions_addclose(&actions, fd);
    if (out > 2)
        posix_spawn_file_actions_addclose(&actions, out);
    std::vector<char*> args = pointers(argv), envp = pointers(env);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

} // namespace

bool Xvfb::start(const std::string& screen, const char* without)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     screen, "-nolisten", "tcp"};
    if (without) {
        argv.push_back("-extension");
        argv.push_back(without);
    }
    std::vector<char*> args = pointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        pid = -1;
        close(fds[0]);
        return false;
    }
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        stop();
        return false;
    }
    display = ":" + number;
    return true;
}

void Xvfb::stop()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        wait_exit(pid, 5000);
    }
    pid = -1;
}

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string file = dirs.substr(at, end - at) + "/" + program;
        if (access(file.c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    return spawn_to(argv, env, -1);
}

int wait_exit(pid_t pid, int ms)
{
    for (int waited = 0;; waited += 10) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (waited >= ms) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string output_of(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    const pid_t pid = spawn_to(argv, env, fds[1]);
    close(fds[1]);
    std::string out;
    if (pid > 0) {
        char buf[512];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        wait_exit(pid, 10000);
    }
    close(fds[0]);
    return out;
}

} // namespace testing_x11
