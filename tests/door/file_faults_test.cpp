// I/O failures at every file call of the write-back and of the log: the Nth call through the
// Kit's file system fails, for every N until a run meets no failure at all. A drop file is always
// either the old or the whole new content, the log holds only whole entries, no temporary file
// is left behind, and a session that meets the failure during its end still ends with its code.
// A disk that is full under the new drop file: the old file's room is used where it suffices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "door/kit/drop/drop_files.hpp"
#include "door/kit/kit_state.hpp"
#include "platform/files.hpp"
#include "door/kit/services/shutdown.hpp"
#include "door/kit/services/log_file.hpp"
#include "support/drop_dir.hpp"
#include "support/failing_files.hpp"
#include "support/limits_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

using drop_test::fixture;
using drop_test::read_file;
using drop_test::write_file;

// Makes the Nth file call of `k` fail for the value's lifetime.
struct FailAt {
    FailAt(kit::Kit& k, long n) : kit(k), count(std::make_shared<testing_files::CallCount>())
    {
        count->fail_at = n;
        kit.files = testing_files::failing_files(count);
    }
    ~FailAt() { kit.files = kit::platform::real_file_system(); }
    long calls() const { return count->calls; }

    kit::Kit& kit;
    std::shared_ptr<testing_files::CallCount> count;
};

struct DropCase {
    const char* fixture_name; // "" for a zero-filled exit-information record
    const char* name;         // the name the BBS gave it
};

const DropCase drop_cases[] = {
    {"CHAIN.TXT", "CHAIN.TXT"},          {"DOOR.SYS.short", "DOOR.SYS"},
    {"DOOR.SYS.long", "DOOR.SYS"},       {"DOOR.SYS.five", "DOOR.SYS"},
    {"SFDOORS.DAT", "SFDOORS.DAT"},      {"SFDOORS.DAT.32", "SFDOORS.DAT"},
    {"", "EXITINFO.BBS"},
};

// The session as it ends: minutes gone, the security level changed by the system operator.
void change_session(kit::Kit& k)
{
    k.session.time_left = static_cast<std::int16_t>(k.session.time_left > 7 ? k.session.time_left - 7 : 1);
    k.session.security_level = static_cast<std::uint16_t>(k.session.security_level + 3);
    k.session.time_used_adjust = 4;
}

void put_drop_file(const DropCase& c, std::string& old)
{
    old = *c.fixture_name ? fixture(c.fixture_name) : std::string(1493, '\0');
    write_file(c.name, old);
    if (!*c.fixture_name)
        write_file("DORINFO1.DEF", fixture("DORINFO1.DEF"));
}

// The write-back from `old` again and again, its Nth seam call failing, for N = 1, 2, ... until
// a run meets no failure: every call has then been tried. Each run leaves the old or the whole
// new content and the mode as it was; `more(n, content, stat)` checks what else a run must keep.
template <typename More>
void fail_each_call(kit::Kit& k, const DropCase& c, const std::string& old, const std::string& fresh, More more)
{
    for (long n = 1;; ++n) {
        write_file(c.name, old);
        bool ok;
        long calls;
        {
            FailAt fail(k, n);
            ok = kit::write_back_drop_file(k.session, k.drop, k.files);
            calls = fail.calls();
        }
        const std::string now = read_file(c.name);
        EXPECT_TRUE(now == old || now == fresh) << c.fixture_name << ", call " << n << " failed";
        EXPECT_EQ(ok, now == fresh) << c.fixture_name << ", call " << n;
        struct stat st{};
        ASSERT_EQ(::stat(c.name, &st), 0);
        more(n, now, st);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << c.fixture_name << ", call " << n;
        if (calls < n) {
            EXPECT_TRUE(ok) << c.fixture_name;
            EXPECT_GT(n, 3) << c.fixture_name << ": too few calls go through the seam";
            return;
        }
    }
}

TEST(WriteBackFaults, EveryCallOfEveryFormat)
{
    for (const DropCase& c : drop_cases) {
        drop_test::CleanEnvironment env;
        drop_test::CurrentTempDir dir;
        std::string old;
        put_drop_file(c, old);
        ::chmod(c.name, 0640);
        const std::set<std::string> names = testing_files::directory_entries(".");

        kit::Kit k;
        k.session.program_name = "zanibuss";
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << c.name << ": " << k.drop.error;
        change_session(k);
        ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files)) << c.name;
        const std::string fresh = read_file(c.name);
        ASSERT_NE(fresh, old) << c.name << ": the write-back must change something to be seen";

        auto nothing_left = [&](long n, const std::string&, const struct stat&) {
            EXPECT_EQ(testing_files::directory_entries("."), names) << c.fixture_name << ", call " << n << ": stray files";
        };
        ASSERT_NO_FATAL_FAILURE(fail_each_call(k, c, old, fresh, nothing_left));
    }
}

// The same where the file has a second link and is rewritten in place: a failure at any call
// leaves the old content (put back) or the new one, the links and the mode as they were.
TEST(WriteBackFaults, EveryCallOfTheRewriteInPlace)
{
    for (const DropCase& c : drop_cases) {
        SCOPED_TRACE(c.fixture_name);
        drop_test::CleanEnvironment env;
        drop_test::CurrentTempDir dir;
        std::string old;
        put_drop_file(c, old);
        ::chmod(c.name, 0640);
        ASSERT_EQ(::link(c.name, "second-link"), 0);
        kit::Kit k;
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        change_session(k);
        ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files));
        const std::string fresh = read_file(c.name);
        auto links_kept = [&](long n, const std::string& now, const struct stat& st) {
            EXPECT_EQ(read_file("second-link"), now) << "call " << n;
            EXPECT_EQ(st.st_nlink, 2u) << "call " << n;
        };
        ASSERT_NO_FATAL_FAILURE(fail_each_call(k, c, old, fresh, links_kept));
    }
}

// The log's entries in order, a failure at each call in turn: what is there is whole lines in
// the order of a run without failure, and at most the one entry (or the header) is missing.
TEST(LogFaults, EveryCall)
{
    auto run = [](const std::string& path, long fail_at = 0) {
        kit::Kit k;
        FailAt fail(k, fail_at);
        k.session.program_name = "zanibuss";
        k.session.user_name = "Guest User";
        k.session.log_file_name = path;
        k.clock.wall_seconds = [] { return std::int64_t{1798000000}; };
        kit::log_entry(k, "Guest User enters via BBS");
        kit::log_event(k, "Invoking operating system shell");
        kit::log_entry(k, "Joke shown");
        kit::log_entry(k, "Joke shown");
        kit::log_close(k, kit::EndReason::normal);
        return fail.calls();
    };
    auto lines_of = [](const std::string& text) {
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                lines.push_back(text.substr(at) + "<no line end>");
                break;
            }
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    };
    limits_fixture::TempDir dir;
    const std::string path = dir.file("ZANIBUS1.LOG");
    run(path);
    const std::vector<std::string> full = lines_of(read_file(path));
    ASSERT_EQ(full.size(), 8u);

    for (long n = 1;; ++n) {
        ::unlink(path.c_str());
        const long calls = run(path, n);
        const std::vector<std::string> got = lines_of(read_file(path));
        // A subsequence of the full log, two lines short at most (the header is two lines).
        std::size_t j = 0;
        for (const std::string& line : full)
            if (j < got.size() && got[j] == line)
                ++j;
        EXPECT_EQ(j, got.size()) << "call " << n << " failed:\n" << read_file(path);
        EXPECT_GE(got.size() + 2, full.size()) << "call " << n;
        if (calls < n) {
            EXPECT_EQ(got, full);
            EXPECT_GE(n, 6) << "too few log calls go through the seam";
            break;
        }
    }
}

// The session's end with a failure at each file call in turn: the exit code is the end's, the
// drop file old or new, the log closed.
TEST(EndFaults, TheEndKeepsItsExitCode)
{
    for (long n = 1;; ++n) {
        drop_test::CleanEnvironment env;
        drop_test::CurrentTempDir dir;
        write_file("DOOR.SYS", fixture("DOOR.SYS.long"));
        const std::string old = fixture("DOOR.SYS.long");
        limits_fixture::TestKit t;
        t.kit.session.program_name = "zanibuss";
        ASSERT_TRUE(kit::read_drop_file(t.kit.session, t.kit.drop, t.kit.config)) << t.kit.drop.error;
        t.kit.session.log_file_name = dir.path() + "/ZANIBUS1.LOG";
        t.start(30);
        kit::log_entry(t.kit, "Guest User enters via BBS");
        long calls;
        int code;
        {
            FailAt fail(t.kit, n);
            code = t.ends_with([&] { kit::end_session(t.kit, kit::EndReason::time_limit); });
            calls = fail.calls();
        }
        EXPECT_EQ(code, 3) << "call " << n;
        EXPECT_TRUE(t.kit.ended);
        EXPECT_FALSE(kit::log_is_open(t.kit.log));
        const std::string now = read_file("DOOR.SYS");
        EXPECT_TRUE(now == old || (now.size() > old.size() / 2 && now.substr(now.size() - 2) == "\r\n"))
            << "call " << n;
        if (calls < n)
            break;
    }
}

// Runs `body` in a child process, under a file-size limit (bytes; -1 none) and, when `as_nobody`
// is set and the test runs as root, as an unprivileged user; its exit code.
int in_child(long file_size_limit, bool as_nobody, const std::function<int()>& body)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        if (file_size_limit >= 0) {
            // Past the limit a write is cut short, then fails: as a disk that has just filled.
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (as_nobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A disk that fills up at every byte of the new drop file: the write-back says it failed and the
// old file is there whole.
TEST(DiskFull, WriteBackAtEveryByte)
{
    for (const DropCase& c : drop_cases) {
        drop_test::CleanEnvironment env;
        drop_test::CurrentTempDir dir;
        std::string old;
        put_drop_file(c, old);
        const std::set<std::string> names = testing_files::directory_entries(".");
        kit::Kit k;
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        change_session(k);
        ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files));
        const std::string fresh = read_file(c.name);
        const long step = std::max<long>(1, static_cast<long>(fresh.size()) / 40);
        for (long limit = 0; limit < static_cast<long>(fresh.size()); limit += step) {
            write_file(c.name, old);
            int code = in_child(limit, false, [&] { return kit::write_back_drop_file(k.session, k.drop, k.files) ? 1 : 0; });
            EXPECT_EQ(code, 0) << c.fixture_name << ", full at " << limit;
            EXPECT_EQ(read_file(c.name), old) << c.fixture_name << ", full at " << limit;
            EXPECT_EQ(testing_files::directory_entries("."), names) << c.fixture_name << ", full at " << limit;
        }
    }
}

// A full disk under the rewrite in place (a file with a second link): the room is asked for
// first, so the old file is there whole and the write-back says it failed.
TEST(DiskFull, RewriteInPlaceAtEveryByte)
{
    int grown = 0;
    for (const DropCase& c : drop_cases) {
        SCOPED_TRACE(c.fixture_name);
        drop_test::CleanEnvironment env;
        drop_test::CurrentTempDir dir;
        std::string old;
        put_drop_file(c, old);
        kit::Kit k;
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        // Longer numbers than the file held: the new content needs more room.
        k.session.time_left = 1400;
        k.session.security_level = 60000;
        ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files));
        const std::string fresh = read_file(c.name);
        write_file(c.name, old);
        ASSERT_EQ(::link(c.name, "second-link"), 0);
        if (fresh.size() <= old.size())
            continue; // no new room needed (the record's fixed size): nothing for a full disk to stop
        ++grown;
        const long step = std::max<long>(1, static_cast<long>(fresh.size()) / 40);
        for (long limit = static_cast<long>(old.size()); limit < static_cast<long>(fresh.size()); limit += step) {
            write_file(c.name, old);
            int code = in_child(limit, false, [&] { return kit::write_back_drop_file(k.session, k.drop, k.files) ? 1 : 0; });
            EXPECT_EQ(code, 0) << "full at " << limit;
            EXPECT_EQ(read_file(c.name), old) << "full at " << limit;
        }
    }
    EXPECT_GE(grown, 5);
}

// The log on a disk that fills within an entry: the entry is cut off again, the file ends in a
// whole line; and the full device takes nothing at all.
TEST(DiskFull, LogKeepsWholeLines)
{
    limits_fixture::TempDir dir;
    const std::string path = dir.file("ZANIBUS1.LOG");
    kit::Kit k;
    k.session.log_file_name = path;
    k.session.user_name = "Guest User";
    ASSERT_TRUE(kit::log_entry(k, "Guest User enters via BBS"));
    const std::string before = read_file(path);
    const std::string entry = "Joke shown";
    for (long extra = 0; extra < 22; ++extra) {
        int code = in_child(static_cast<long>(before.size()) + extra, false,
                            [&] { return kit::log_entry(k, entry) ? 1 : 0; });
        EXPECT_EQ(code, 0) << extra;
        EXPECT_EQ(read_file(path), before) << "full " << extra << " bytes after the last entry";
    }
    kit::log_close(k, kit::EndReason::normal);

    if (::access("/dev/full", W_OK) == 0) {
        kit::Kit f;
        f.session.log_file_name = "/dev/full";
        EXPECT_FALSE(kit::log_entry(f, "Joke shown"));
        EXPECT_FALSE(kit::log_entry(f, "Joke shown"));
        kit::log_close(f, kit::EndReason::normal);
        EXPECT_FALSE(kit::log_is_open(f.log));
    }
}

// A drop-file directory the door may not write into (as an unprivileged door under a BBS that
// owns its node directories): a file the door may write is rewritten in place; one it may not
// write either is left as it was, and the write-back says so.
TEST(ReadOnlyDirectory, WrittenInPlaceOrLeftAsItWas)
{
    const bool root = ::geteuid() == 0;
    for (const DropCase& c : drop_cases) {
        for (mode_t mode : {0666u, 0644u}) {
            if (mode == 0644u && !root)
                continue; // the file would be the test's own, and writable
            SCOPED_TRACE(std::string(c.fixture_name) + (mode == 0666u ? ", file writable" : ", file read-only"));
            drop_test::CleanEnvironment env;
            drop_test::CurrentTempDir dir;
            std::string old;
            put_drop_file(c, old);
            kit::Kit k;
            ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
            change_session(k);
            ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files));
            const std::string fresh = read_file(c.name);
            write_file(c.name, old);
            ::chmod(c.name, mode);
            struct stat before{};
            ::stat(c.name, &before);
            ::chmod(".", 0555);
            int code = in_child(-1, true, [&] { return kit::write_back_drop_file(k.session, k.drop, k.files) ? 1 : 0; });
            ::chmod(".", 0755);
            struct stat after{};
            ::stat(c.name, &after);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (mode == 0666u) {
                EXPECT_EQ(code, 1);
                EXPECT_EQ(read_file(c.name), fresh);
            } else {
                EXPECT_EQ(code, 0);
                EXPECT_EQ(read_file(c.name), old);
            }
        }
    }
}

// A disk full under the new file beside the drop file (at its creation, at its write, or only
// when it is flushed, as file systems that allocate late report it): the file is rewritten in place where the new
// content fits in the old file's room or room for it can be reserved; else the old file stays
// whole and the write-back says the disk is full.
TEST(DiskFull, TheReplaceFullRewritesInPlaceWhereItFits)
{
    enum class Full { at_create, at_write, at_flush };
    enum class Reserve { works, disk_full, not_supported };
    struct Case {
        const char* what;
        Full full;
        int error;           // ENOSPC, or EDQUOT for a quota
        int minutes;         // the session's end: 45 read, so 38 keeps the length
        Reserve reserve;
        bool written;
    };
    const Case cases[] = {
        {"the same length", Full::at_write, ENOSPC, 38, Reserve::disk_full, true},
        {"shorter", Full::at_write, ENOSPC, 9, Reserve::disk_full, true},
        {"the same length, full when flushed", Full::at_flush, ENOSPC, 38, Reserve::disk_full, true},
        {"a full quota", Full::at_write, EDQUOT, 38, Reserve::disk_full, true},
        {"longer, and room can be reserved", Full::at_write, ENOSPC, 1400, Reserve::works, true},
        {"longer, and no room", Full::at_write, ENOSPC, 1400, Reserve::disk_full, false},
        {"longer, on a file system that cannot reserve", Full::at_flush, ENOSPC, 1400, Reserve::not_supported,
         false},
        {"no room for the new file's name, the same length", Full::at_create, ENOSPC, 38, Reserve::disk_full, true},
        {"no room for the new file's name, longer", Full::at_create, ENOSPC, 1400, Reserve::not_supported, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drop_test::CleanEnvironment env;
        drop_test::CurrentTempDir dir;
        const std::string old = fixture("DOOR.SYS.long");
        write_file("DOOR.SYS", old);
        ::chmod("DOOR.SYS", 0640);
        struct stat before{};
        ASSERT_EQ(::stat("DOOR.SYS", &before), 0);

        kit::Kit k;
        k.session.program_name = "zanibuss";
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        k.session.time_left = static_cast<std::int16_t>(c.minutes);

        // The new files the write-back makes are on the full disk; the old file's blocks are not.
        const auto on_full_disk = [ino = before.st_ino](int fd) {
            struct stat st{};
            return ::fstat(fd, &st) == 0 && st.st_ino != ino;
        };
        kit::platform::FileSystem fs = kit::platform::real_file_system();
        fs.create = [c, real = fs.create](const std::string& path, unsigned mode) {
            if (c.full == Full::at_create) {
                errno = c.error;
                return kit::platform::Fd{};
            }
            return real(path, mode);
        };
        fs.write = [on_full_disk, c, real = fs.write](int fd, std::string_view bytes, std::int64_t at,
                                                       std::size_t& done) {
            if (c.full == Full::at_write && on_full_disk(fd)) {
                done = 0;
                errno = c.error;
                return false;
            }
            return real(fd, bytes, at, done);
        };
        fs.sync = [on_full_disk, c, real = fs.sync](int fd) {
            if (c.full == Full::at_flush && on_full_disk(fd)) {
                errno = c.error;
                return -1;
            }
            return real(fd);
        };
        fs.reserve = [c, real = fs.reserve](int fd, std::int64_t size) {
            if (c.reserve == Reserve::works)
                return real(fd, size);
            errno = c.reserve == Reserve::disk_full ? c.error : EOPNOTSUPP;
            return -1;
        };
        k.files = fs;
        const bool ok = kit::write_back_drop_file(k.session, k.drop, k.files);
        k.files = kit::platform::real_file_system();

        const std::string now = read_file("DOOR.SYS");
        struct stat after{};
        ASSERT_EQ(::stat("DOOR.SYS", &after), 0);
        EXPECT_EQ(ok, c.written) << k.drop.error;
        EXPECT_EQ(after.st_ino, before.st_ino) << "the old file, never one made beside it";
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(testing_files::directory_entries("."), std::set<std::string>{"DOOR.SYS"});
        const auto lines = drop_test::raw_lines(now);
        if (c.written) {
            ASSERT_EQ(lines.size(), 52u);
            EXPECT_EQ(lines[18], std::to_string(c.minutes) + "\r\n");
        } else {
            EXPECT_EQ(now, old);
            EXPECT_NE(k.drop.error.find(std::strerror(c.error)), std::string::npos) << k.drop.error;
        }
    }
}

} // namespace
