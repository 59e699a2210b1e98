// The log file: its line formats, one block per session appended, the open retried after a
// failure, DisableLogging, entries that try to forge lines, and a full disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "door/kit/services/log_file.hpp"
#include "door/kit/services/shutdown.hpp"
#include "support/failing_files.hpp"
#include "support/limits_fixture.hpp"

using namespace limits_fixture;

namespace {

// Checks the log's text in two ways: the line builders are called directly with made-up times, and
// whole sessions write to real files that are then read back. A log opens itself at its first
// log_entry, which puts a blank line, a dated header and an entering entry ahead of the entry
// asked for. log_event adds only to a log already open, and log_close writes the reason for
// leaving. The file name must be set before that first entry, and so must the clock where stamps
// are compared.
std::tm at(int year, int month, int day, int wday, int hour, int min, int sec)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // The weekday is taken as given, 0 for Sunday, and not worked out from the date, so callers
    // must pass one that matches: 1 for 5 August 1996, a Monday.
    t.tm_wday = wday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

struct EntryCase {
    int hour, min, sec;
    const char* line;
};

// The hour is padded with a space, minutes and seconds with a zero, so the text starts in the same
// column all day: hour 9 gives two spaces after the sign, hour 14 gives one.
TEST(LogLines, HourKeepsTwoColumns)
{
    const EntryCase cases[] = {
        {9, 5, 3, ">  9:05:03  Joke shown\r\n"},
        {14, 5, 3, "> 14:05:03  Joke shown\r\n"},
        {0, 0, 5, ">  0:00:05  Joke shown\r\n"},
        {23, 59, 59, "> 23:59:59  Joke shown\r\n"},
        {10, 0, 0, "> 10:00:00  Joke shown\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::log_entry_line(at(1996, 8, 5, 1, c.hour, c.min, c.sec), "Joke shown"), c.line)
            << c.hour << ":" << c.min << ":" << c.sec;
}

TEST(LogLines, HeaderWithTwoDigitYear)
{
    EXPECT_EQ(kit::log_header_line(at(1996, 8, 5, 1, 9, 41, 7), "ZANIBUSS! V1.00"),
              "\r\n----------  Mon 05 Aug 96, ZANIBUSS! V1.00\r\n");
    // tm_year is 105 here and 100 in the next case; only the last two digits may show, with their
    // leading zero, as 05 and 00.
    EXPECT_EQ(kit::log_header_line(at(2005, 12, 31, 6, 0, 0, 0), "ZANIBUSS! V1.00"),
              "\r\n----------  Sat 31 Dec 05, ZANIBUSS! V1.00\r\n");
    EXPECT_EQ(kit::log_header_line(at(2000, 1, 2, 0, 0, 0, 0), "X"), "\r\n----------  Sun 02 Jan 00, X\r\n");
}

// The log is UTF-8 from CP437: control characters as their pictures, so that none forges a line
// or acts on a terminal that shows the log; 0x80 to 0x9F as the letters they are in CP437, never
// as the C1 controls a terminal would take them for.
TEST(LogLines, ControlCharactersCannotForgeLines)
{
    const char* forged = "Evil\r\n> 12:00:00  Exiting door\x1b[2J\x7f\x07";
    std::string line = kit::log_entry_line(at(2026, 12, 23, 3, 9, 0, 0), forged);
    EXPECT_EQ(line, ">  9:00:00  Evil\u240d\u240a> 12:00:00  Exiting door\u241b[2J\u2421\u2407\r\n");
    struct Case {
        std::string cp437;
        const char* utf8;
    };
    const Case cases[] = {
        {"M\x81ller 100% %s", "M\u00fcller 100% %s"},
        {"C1\x9d" "0;pwned\x9c", "C1\u00a5" "0;pwned\u00a3"},
        {"\x80\x9b\x9f\xe1\xff", "\u00c7\u00a2\u0192\u00df\u00a0"},
        {std::string("\0", 1), "\u2400"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::log_text(c.cp437), c.utf8) << c.utf8;
}

// Every byte in every place: the line is valid UTF-8 and holds no control character, C0 or C1,
// but its own CR LF.
TEST(LogLines, NoByteReachesTheLogAsAControl)
{
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    const std::string line = kit::log_entry_line(at(2026, 12, 23, 3, 9, 0, 0), every);
    ASSERT_TRUE(line.ends_with("\r\n"));
    std::vector<char32_t> points;
    const std::string body = line.substr(0, line.size() - 2);
    for (std::size_t i = 0; i < body.size();) {
        const auto lead = static_cast<std::uint8_t>(body[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
        ASSERT_TRUE(n != 0 && i + n <= body.size()) << "not UTF-8 at byte " << i;
        char32_t cp = n == 1 ? lead : n == 2 ? lead & 0x1F : lead & 0x0F;
        for (std::size_t k = 1; k < n; ++k) {
            const auto more = static_cast<std::uint8_t>(body[i + k]);
            ASSERT_EQ(more & 0xC0, 0x80) << "not UTF-8 at byte " << i + k;
            cp = cp << 6 | (more & 0x3F);
        }
        points.push_back(cp);
        i += n;
    }
    EXPECT_EQ(points.size(), 12u + 256u);
    for (char32_t cp : points)
        EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) << "U+" << std::hex << static_cast<unsigned>(cp);
}

TEST(LogLines, ClosingEntriesByReason)
{
    using kit::EndReason;
    EXPECT_EQ(kit::closing_entry_text(EndReason::normal), "Exiting door");
    EXPECT_EQ(kit::closing_entry_text(EndReason::carrier_lost), "Carrier lost, exiting door");
    EXPECT_EQ(kit::closing_entry_text(EndReason::hang_up), "System operator terminating call, exiting door");
    EXPECT_EQ(kit::closing_entry_text(EndReason::time_limit), "User's time limit expired, exiting door");
    EXPECT_EQ(kit::closing_entry_text(EndReason::inactivity),
              "User keyboard inactivity time limit exceeded, exiting door");
    EXPECT_EQ(kit::closing_entry_text(EndReason::return_to_bbs),
              "System operator returning user to BBS, exiting door");
}

class LogFile : public ::testing::Test {
protected:
    TempDir dir;
    std::string log = dir.file("ZANIBUS2.LOG");

    // A session on its own Kit, stamped 9:41:07 on Monday 5 August 1996.
    void session_block(const std::vector<std::string>& entries, kit::EndReason end)
    {
        TestKit t;
        t.time.use_local = true;
        t.time.local = at(1996, 8, 5, 1, 9, 41, 7);
        t.kit.session.log_file_name = log;
        for (const auto& e : entries)
            EXPECT_TRUE(kit::log_entry(t.kit, e));
        kit::log_close(t.kit, end);
        EXPECT_FALSE(kit::log_is_open(t.kit.log));
    }
};

TEST_F(LogFile, FirstEntryOpensWithHeaderAndEnteringEntry)
{
    session_block({"Guest User enters via BBS", "Joke shown"}, kit::EndReason::normal);
    EXPECT_EQ(read_file(log),
              "\r\n----------  Mon 05 Aug 96, ZANIBUSS! V1.00\r\n"
              ">  9:41:07  Guest User entering door\r\n"
              ">  9:41:07  Guest User enters via BBS\r\n"
              ">  9:41:07  Joke shown\r\n"
              ">  9:41:07  Exiting door\r\n");
}

TEST_F(LogFile, SessionsAppendTheirBlocks)
{
    session_block({"Guest User enters via BBS"}, kit::EndReason::normal);
    session_block({"Guest User enters via BBS"}, kit::EndReason::carrier_lost);
    const std::string head = "\r\n----------  Mon 05 Aug 96, ZANIBUSS! V1.00\r\n"
                             ">  9:41:07  Guest User entering door\r\n"
                             ">  9:41:07  Guest User enters via BBS\r\n";
    EXPECT_EQ(read_file(log), head + ">  9:41:07  Exiting door\r\n" + head +
                                  ">  9:41:07  Carrier lost, exiting door\r\n");
}

TEST_F(LogFile, EachEntryIsOnDiskAtOnce)
{
    TestKit t;
    t.kit.session.log_file_name = log;
    kit::log_entry(t.kit, "one");
    // Read while the log is still open, so bytes held back in a buffer would be missed. The four
    // line ends are the blank line, the header, the entering entry and this one.
    EXPECT_EQ(count_of(read_file(log), "\r\n"), 4);
    kit::log_entry(t.kit, "two");
    EXPECT_EQ(count_of(read_file(log), "two\r\n"), 1);
}

TEST_F(LogFile, EventEntriesOnlyWhileOpen)
{
    TestKit t;
    t.kit.session.log_file_name = log;
    kit::log_event(t.kit, "Entering sysop chat mode");
    EXPECT_FALSE(std::filesystem::exists(log));
    kit::log_close(t.kit, kit::EndReason::normal); // nothing open: nothing written
    EXPECT_FALSE(std::filesystem::exists(log));

    kit::log_entry(t.kit, "door entry");
    kit::log_event(t.kit, "Entering sysop chat mode");
    kit::log_close(t.kit, kit::EndReason::hang_up);
    kit::log_event(t.kit, "Terminating sysop chat mode"); // after the close: lost
    std::string text = read_file(log);
    // Matching on into the next line's sign shows that the event ended its own line and that
    // another entry followed it.
    EXPECT_NE(text.find("Entering sysop chat mode\r\n> "), std::string::npos);
    EXPECT_EQ(text.find("Terminating"), std::string::npos);
    EXPECT_NE(text.find("System operator terminating call, exiting door\r\n"), std::string::npos);
}

TEST_F(LogFile, FailedOpenIsRetriedAtTheNextEntry)
{
    // A directory that does not exist yet, then a read-only one (unless permissions do not
    // bind us), then one that can be written: the block starts at the first entry that worked.
    std::string sub = dir.file("logs");
    TestKit t;
    t.kit.session.log_file_name = sub + "/ZANIBUS1.LOG";
    t.time.use_local = true;
    t.time.local = at(2026, 12, 23, 3, 9, 5, 3);
    EXPECT_FALSE(kit::log_entry(t.kit, "Guest User enters via BBS"));

    // Without write permission the log cannot be created inside. Root is not held back by the
    // mode, so the check below is skipped for it.
    ASSERT_EQ(::mkdir(sub.c_str(), 0555), 0);
    if (::geteuid() != 0) {
        EXPECT_FALSE(kit::log_entry(t.kit, "Joke shown"));
        EXPECT_FALSE(std::filesystem::exists(t.kit.session.log_file_name));
    }
    ::chmod(sub.c_str(), 0755);
    // The clock moves from 9 to 14 so the stamps show when the block was begun: at the entry that
    // worked, with the refused ones left out.
    t.time.local = at(2026, 12, 23, 3, 14, 5, 3);
    EXPECT_TRUE(kit::log_entry(t.kit, "Joke shown"));
    EXPECT_EQ(read_file(t.kit.session.log_file_name),
              "\r\n----------  Wed 23 Dec 26, ZANIBUSS! V1.00\r\n"
              "> 14:05:03  Guest User entering door\r\n"
              "> 14:05:03  Joke shown\r\n");
}

TEST_F(LogFile, DisableLoggingTouchesNothing)
{
    TestKit t;
    t.kit.session.log_file_name = log;
    t.kit.config.logging_disabled = true;
    // Disabled logging counts as success, while an open that fails returns false.
    EXPECT_TRUE(kit::log_entry(t.kit, "Guest User enters via BBS"));
    kit::log_event(t.kit, "Invoking operating system shell");
    kit::log_close(t.kit, kit::EndReason::normal);
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST_F(LogFile, ANameWithLineBreaksStaysOnItsLine)
{
    TestKit t;
    t.kit.session.log_file_name = log;
    t.kit.session.user_name = "X\r\n>  9:00:00  Y";
    kit::log_entry(t.kit, "entry");
    std::string text = read_file(log);
    EXPECT_EQ(count_of(text, "\r\n"), 4); // empty line, header, two entries
    EXPECT_NE(text.find("X\u240d\u240a" ">  9:00:00  Y entering door\r\n"), std::string::npos);
}

// The disk has no room for the block's header: no entry is written without it (it would stand in
// the block of the session before), the header comes with the first entry that finds room, and
// the session says once that entries were lost.
TEST_F(LogFile, NoEntryWithoutItsHeader)
{
    session_block({"Anna enters via BBS"}, kit::EndReason::normal);
    const std::string before = read_file(log);
    TestKit t;
    t.time.use_local = true;
    t.time.local = at(1996, 8, 5, 1, 10, 0, 0);
    t.kit.session.program_name = "ZANIBUSS! V1.00";
    t.kit.session.user_name = "Guest User";
    t.kit.session.log_file_name = log;
    auto count = std::make_shared<testing_files::CallCount>();
    count->fail_at = 2; // the open goes through, no write does
    count->and_every_later = true;
    t.kit.files = testing_files::failing_files(count);
    EXPECT_FALSE(kit::log_entry(t.kit, "Guest User enters via BBS"));
    EXPECT_EQ(read_file(log), before);
    count->fail_at = 0; // room again
    EXPECT_TRUE(kit::log_entry(t.kit, "Joke shown"));
    kit::log_close(t.kit, kit::EndReason::normal);
    EXPECT_EQ(read_file(log), before +
                                  "\r\n----------  Mon 05 Aug 96, ZANIBUSS! V1.00\r\n"
                                  "> 10:00:00  Guest User entering door\r\n"
                                  "> 10:00:00  Joke shown\r\n"
                                  "> 10:00:00  Exiting door\r\n");

    TempDir out;
    const std::string said = out.file("stderr");
    {
        fflush(stderr);
        int saved = ::dup(2);
        int to = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(to, 0);
        ::dup2(to, 2);
        ::close(to);
        kit::log_report_lost_entries(t.kit);
        kit::log_report_lost_entries(t.kit); // once only
        fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    }
    EXPECT_EQ(read_file(said), "ZANIBUSS! V1.00: " + log + ": not every entry of this session could be written: " +
                                   std::strerror(EIO) + "\n");
}

TEST(LogFullDisk, EntriesAreLostNotTheSession)
{
    TestKit t;
    t.kit.session.log_file_name = "/dev/full";
    EXPECT_FALSE(kit::log_entry(t.kit, "Guest User enters via BBS"));
    EXPECT_TRUE(kit::log_is_open(t.kit.log)); // opened; the writes fail
    EXPECT_FALSE(kit::log_entry(t.kit, "Joke shown"));
    kit::log_close(t.kit, kit::EndReason::normal);
    EXPECT_FALSE(kit::log_is_open(t.kit.log));
}

} // namespace
