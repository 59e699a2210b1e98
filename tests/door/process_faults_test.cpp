// The door as processes under faults from outside: the caller hanging up at a random moment,
// SIGHUP, SIGTERM and SIGINT at random moments, and the joke database rebuilt while a door
// reads it. A few runs of each here; ZANIBUS_FULL_FAULTS=1 runs 200 hang-ups and 100 of each
// signal. The random moments come from a fixed seed, printed with every failure.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "support/pty_caller.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_door::DoorProcess;
using testing_door::PtyPair;
using testing_door::TempDir;

bool full_run() { return std::getenv("ZANIBUS_FULL_FAULTS") != nullptr; }

std::int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void close_on_exec(int fd)
{
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

const char* const closing_entries[] = {
    "Carrier lost, exiting door",
    "System operator terminating call, exiting door",
    "User's time limit expired, exiting door",
    "User keyboard inactivity time limit exceeded, exiting door",
    "System operator returning user to BBS, exiting door",
    "Exiting door",
};

bool is_closing(const std::string& entry)
{
    for (const char* c : closing_entries)
        if (entry == c)
            return true;
    return false;
}

// One remote session: its own door directory, the caller on a pty named as the serial device,
// the door's own terminal on a second pty. The caller takes every page and asks for another joke.
struct Session {
    TempDir dir;
    PtyPair line;
    DoorProcess door;
    std::string drop_before;
    std::set<std::string> names_before;
    ino_t drop_inode = 0;      // the drop file as the BBS wrote it; a write-back makes a new one
    std::int64_t fault_at = 0; // steady ms of the hang-up or signal
    bool fault_done = false;
    std::size_t scanned = 0;   // how far the caller's bytes were looked at for prompts
    std::int64_t started = 0;
    bool timed_out = false;

    explicit Session(std::int64_t delay_ms)
    {
        close_on_exec(line.master.fd);
        close_on_exec(line.slave_fd);
        dir.write("ZANIBUS!.CFG", "SerialDevice " + line.slave_path + "\r\n");
        testing_door::write_jokes(dir, {{"Der Witz", "Zeile 1", "Zeile 2"},
                                        {"Noch ein Witz", "Eine Zeile"}});
        drop_before = testing_door::door_sys("JOHN SMITH", 2, 38400, 45, "GR");
        dir.write("DOOR.SYS", drop_before);
        names_before = testing_files::directory_entries(dir.path);
        struct stat st{};
        ::stat(dir.file("DOOR.SYS").c_str(), &st);
        drop_inode = st.st_ino;
        started = now_ms();
        fault_at = started + delay_ms;
        door.start(ZANIBUSS_BIN, {dir.path}, dir.path);
        close_on_exec(door.tty.fd);
    }

    // One step of the caller's script; true while the door runs.
    bool step(const std::function<void(Session&)>& fault)
    {
        if (!line.master.closed)
            line.master.pump(0);
        door.tty.pump(0);
        if (!line.master.closed) {
            for (const char* prompt : {"[RETURN]", "Ende = [ESC]"}) {
                std::size_t at = line.master.seen.find(prompt, scanned);
                if (at != std::string::npos) {
                    scanned = at + 1;
                    line.master.send("\r");
                }
            }
        }
        if (!fault_done && now_ms() >= fault_at) {
            fault(*this);
            fault_done = true;
        }
        if (door.exited)
            return false;
        int status = 0;
        if (::waitpid(door.pid, &status, WNOHANG) == door.pid) {
            door.exited = true;
            door.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            door.tty.pump(20);
            return false;
        }
        if (now_ms() - started > 30'000) {
            timed_out = true;
            ::kill(door.pid, SIGKILL);
            ::waitpid(door.pid, &status, 0);
            door.exited = true;
            door.exit_status = -1;
            return false;
        }
        return true;
    }

    std::string log() const { return dir.read("ZANIBUS2.LOG"); }

    // The drop file is the old one or a complete new one: every line as before except those the
    // write-back sets, each ending in CR LF; nothing else left in the directory.
    void expect_drop_file_whole(const std::string& what) const
    {
        const std::string now = dir.read("DOOR.SYS");
        if (now != drop_before) {
            std::vector<std::string> a = lines_of(drop_before), b = lines_of(now);
            ASSERT_EQ(a.size(), b.size()) << what << "\n" << now;
            const std::set<std::size_t> written = {1, 4, 5, 10, 11, 15, 18, 19, 20, 21, 35, 36};
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!written.count(i + 1)) {
                    EXPECT_EQ(a[i], b[i]) << what << ": line " << i + 1;
                }
            }
            EXPECT_EQ(b[9], "JOHN SMITH") << what;
        }
        std::set<std::string> names = testing_files::directory_entries(dir.path);
        names.erase("ZANIBUS2.LOG");
        EXPECT_EQ(names, names_before) << what << ": files left behind";
    }

    // The log, when there is one, is whole lines; its one block ends in one closing entry.
    void expect_log_closed(const std::string& what, const char* expected_closing = nullptr) const
    {
        const std::string log = this->log();
        if (log.empty())
            return;
        std::vector<std::string> lines = lines_of(log);
        ASSERT_GE(lines.size(), 3u) << what << "\n" << log;
        int closings = 0;
        for (std::size_t i = 2; i < lines.size(); ++i) {
            ASSERT_GT(lines[i].size(), 12u) << what << "\n" << log;
            if (is_closing(lines[i].substr(12)))
                ++closings;
        }
        EXPECT_EQ(closings, 1) << what << "\n" << log;
        const std::string last = lines.back().size() > 12 ? lines.back().substr(12) : "";
        EXPECT_TRUE(is_closing(last)) << what << "\n" << log;
        if (expected_closing) {
            EXPECT_EQ(last, expected_closing) << what << "\n" << log;
        }
    }

    void expect_gone(const std::string& what) const
    {
        EXPECT_FALSE(timed_out) << what << ": did not end";
        EXPECT_NE(::kill(door.pid, 0), 0) << what << ": process left";
    }
};

// Runs `count` sessions, `at_once` of them at a time, each with its fault after a random delay
// of 0 to 3 s; `check` looks at each when it has ended.
void run_sessions(int count, int at_once, const std::function<void(Session&)>& fault,
                  const std::function<void(Session&, const std::string&)>& check, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay(0, 3000);
    std::vector<std::unique_ptr<Session>> running;
    int started = 0, finished = 0;
    while (finished < count) {
        while (started < count && static_cast<int>(running.size()) < at_once) {
            int d = delay(rng);
            auto s = std::make_unique<Session>(d);
            running.push_back(std::move(s));
            ++started;
        }
        for (std::size_t i = 0; i < running.size();) {
            if (running[i]->step(fault)) {
                ++i;
                continue;
            }
            Session& s = *running[i];
            const std::string what = "seed " + std::to_string(seed) + ", fault after " +
                                     std::to_string(s.fault_at - s.started) + " ms";
            check(s, what);
            s.expect_gone(what);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            ++finished;
        }
        ::poll(nullptr, 0, 2);
    }
}

TEST(CallerHangsUp, AtRandomMoments)
{
    const int count = full_run() ? 200 : 20;
    int carrier_lost = 0, with_log = 0, written_back = 0;
    run_sessions(
        count, 10, [](Session& s) { s.line.master.close_end(); },
        [&](Session& s, const std::string& what) {
            carrier_lost += s.door.exit_status == 1;
            with_log += !s.log().empty();
            struct stat st{};
            written_back += ::stat(s.dir.file("DOOR.SYS").c_str(), &st) == 0 && st.st_ino != s.drop_inode;
            // Carrier lost, or a start-up that could not open the line any more.
            EXPECT_TRUE(s.door.exit_status == 1 || s.door.exit_status == 0)
                << what << ": exit " << s.door.exit_status;
            s.expect_log_closed(what, s.door.exit_status == 1 ? "Carrier lost, exiting door" : nullptr);
            s.expect_drop_file_whole(what);
        },
        20261223u);
    // Where the hang-ups fell, for the record.
    std::printf("%d sessions: %d carrier lost, %d with a log, %d drop files written back\n", count,
                carrier_lost, with_log, written_back);
}

struct SignalCase {
    int signal_number;
    int exit_code;
    const char* closing_entry;
};

class SignalsAtRandomMoments : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalsAtRandomMoments, OneShutdownAndTheTerminalRestored)
{
    const SignalCase c = GetParam();
    const int count = full_run() ? 100 : 4;
    // A shell starts background jobs with SIGINT ignored, and the doors would inherit that:
    // start them as a BBS does, with every signal at its default.
    struct sigaction dfl{}, old{};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(c.signal_number, &dfl, &old);
    struct Restore {
        int n;
        struct sigaction a;
        ~Restore() { ::sigaction(n, &a, nullptr); }
    } restore{c.signal_number, old};
    run_sessions(
        count, 10, [&](Session& s) { ::kill(s.door.pid, c.signal_number); },
        [&](Session& s, const std::string& what) {
            // Before its handlers are in place the door dies of the signal as any program does;
            // from then on every signal is the one shutdown.
            const bool before_handlers = s.door.exit_status == 128 + c.signal_number;
            if (!before_handlers) {
                EXPECT_EQ(s.door.exit_status, c.exit_code) << what;
                s.expect_log_closed(what, s.log().empty() ? nullptr : c.closing_entry);
            } else {
                EXPECT_TRUE(s.log().empty()) << what << ": killed with the log open";
            }
            s.expect_drop_file_whole(what);
            termios t{};
            ASSERT_EQ(::tcgetattr(s.door.tty.fd, &t), 0) << what;
            EXPECT_TRUE(t.c_lflag & ICANON) << what << ": terminal left raw";
            EXPECT_TRUE(t.c_lflag & ECHO) << what << ": terminal left without echo";
            if (s.door.tty.seen.find("\x1b[?1049h") != std::string::npos) {
                EXPECT_NE(s.door.tty.seen.rfind("\x1b[?1049l"), std::string::npos) << what;
            }
        },
        static_cast<unsigned>(1000 + c.signal_number));
}

INSTANTIATE_TEST_SUITE_P(Each, SignalsAtRandomMoments,
                         ::testing::Values(SignalCase{SIGHUP, 1, "Carrier lost, exiting door"},
                                           SignalCase{SIGTERM, 5, "System operator returning user to BBS, exiting door"},
                                           SignalCase{SIGINT, 5, "System operator returning user to BBS, exiting door"}),
                         [](const auto& info) -> std::string {
                             switch (info.param.signal_number) {
                             case SIGHUP: return "SIGHUP";
                             case SIGTERM: return "SIGTERM";
                             default: return "SIGINT";
                             }
                         });

// The database rebuilt again and again under a running door: every page the caller sees is one
// whole joke, of the old database or of a new one, never a mixture.
TEST(JokeDatabase, RebuiltWhileADoorReads)
{
    TempDir dir;
    PtyPair line;
    close_on_exec(line.master.fd);
    close_on_exec(line.slave_fd);
    dir.write("ZANIBUS!.CFG", "SerialDevice " + line.slave_path + "\r\n");
    auto source = [](const std::string& set) {
        std::string text;
        for (int k = 1; k <= 5; ++k) {
            text += set + " " + std::to_string(k) + " Titel\n";
            for (int j = 1; j <= 3; ++j)
                text += set + " " + std::to_string(k) + " Zeile " + std::to_string(j) + "\n";
            text += "%\n";
        }
        return text;
    };
    dir.write("alpha.txt", source("Alpha"));
    dir.write("beta.txt", source("Beta"));
    auto build = [&](const char* name) {
        std::string cmd = std::string("'") + JOKES_BIN + "' build '" + dir.file(name) + "' '" + dir.path +
                          "' >/dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(build("alpha.txt"), 0);
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 2, 38400, 45, "GR"));
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.path}, dir.path));
    close_on_exec(door.tty.fd);

    std::size_t scanned = 0;
    int pages = 0, rebuilds = 0;
    const std::int64_t end = now_ms() + 4000;
    while (now_ms() < end && !door.exited) {
        line.master.pump(5);
        door.tty.pump(0);
        std::size_t at = line.master.seen.find("Ende = [ESC]", scanned);
        if (at != std::string::npos) {
            scanned = at + 1;
            ++pages;
            EXPECT_EQ(build(pages % 2 ? "beta.txt" : "alpha.txt"), 0);
            ++rebuilds;
            line.master.send("\r");
        }
    }
    line.master.send("\x1b");
    ASSERT_TRUE(door.wait_exit(10000));
    EXPECT_EQ(door.exit_status, 27);
    EXPECT_GE(rebuilds, 3);

    // Page by page: one joke's title and its three lines, nothing of another joke.
    const std::string& seen = line.master.seen;
    std::size_t from = 0;
    for (int p = 0; p < pages; ++p) {
        std::size_t to = seen.find("Ende = [ESC]", from);
        ASSERT_NE(to, std::string::npos);
        const std::string page = seen.substr(from, to - from);
        std::set<std::string> jokes, parts;
        // Every "<set> <k> Titel" and "<set> <k> Zeile <j>" on the page.
        for (const char* set : {"Alpha ", "Beta "}) {
            for (std::size_t at = page.find(set); at != std::string::npos; at = page.find(set, at + 1)) {
                std::size_t k = at + std::strlen(set);
                if (k + 2 >= page.size() || page[k] < '0' || page[k] > '9' || page[k + 1] != ' ')
                    continue;
                std::string rest = page.substr(k + 2, 7);
                if (rest.rfind("Titel", 0) == 0)
                    parts.insert("Titel");
                else if (rest.size() == 7 && rest.rfind("Zeile ", 0) == 0)
                    parts.insert(rest);
                else
                    continue;
                jokes.insert(std::string(set) + page[k]);
            }
        }
        EXPECT_EQ(jokes.size(), 1u) << "page " << p << ": " << testing::PrintToString(page);
        EXPECT_EQ(parts.size(), 4u) << "page " << p << ": " << testing::PrintToString(page);
        from = to + 1;
    }
}

} // namespace
