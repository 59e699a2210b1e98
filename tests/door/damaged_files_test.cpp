// The door as a process on a pty with damaged files: a named pipe or a directory in place of
// either joke file stops the door with the message on the caller's screen and in the log, at
// once, and shows no joke; a named pipe as the drop file is refused at once; a log on a full disk
// says so.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/pty_caller.hpp"

namespace {

namespace fs = std::filesystem;
using testing_door::DoorProcess;
using testing_files::TempDir;

constexpr int start_ms = 10'000;
constexpr const char* cannot_read = "Die Witze k\x94nnen nicht gelesen werden";

enum class Damage { fifo, directory };

struct DamageCase {
    const char* what;
    const char* file;
    Damage damage;
    const char* error;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

const DamageCase damage_cases[] = {
    {"a named pipe as the data file", "zanibus!.dat", Damage::fifo, "zanibus!.dat: not a regular file"},
    {"a named pipe as the index", "zanibus!.idx", Damage::fifo, "zanibus!.idx: not a regular file"},
    {"a directory as the data file", "zanibus!.dat", Damage::directory, "zanibus!.dat: not a regular file"},
    {"a directory as the index", "zanibus!.idx", Damage::directory, "zanibus!.idx: not a regular file"},
};

class DamagedJokeFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedJokeFile, StopsTheDoorWithTheMessageAndNoJoke)
{
    const DamageCase& c = GetParam();
    TempDir dir;
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    testing_door::write_jokes(dir, {{"Der Hausmeister", "Zeile 1"}});
    fs::remove(dir.file(c.file));
    if (c.damage == Damage::fifo)
        ASSERT_EQ(::mkfifo(dir.file(c.file).c_str(), 0600), 0);
    else
        fs::create_directory(dir.file(c.file));
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "GR"));

    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.file("DOOR.SYS")}, dir.path));
    ASSERT_TRUE(door.tty.wait_for(cannot_read, start_ms)) << door.tty.seen;
    EXPECT_TRUE(door.tty.wait_for(c.error, 1000)) << door.tty.seen;
    door.tty.send("\r");
    ASSERT_TRUE(door.wait_exit(start_ms)) << "the door hangs";
    EXPECT_EQ(door.exit_status, 0);
    EXPECT_EQ(door.tty.seen.find("Der Hausmeister"), std::string::npos);
    const std::string log = dir.read("ZANIBUS1.LOG");
    EXPECT_NE(log.find(c.error), std::string::npos) << log;
    EXPECT_EQ(log.find("Joke shown"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Each, DamagedJokeFile, ::testing::ValuesIn(damage_cases),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// A named pipe as the drop file: refused at once as no drop file the door can read.
TEST(DamagedDropFile, ANamedPipeIsRefusedAtOnce)
{
    TempDir dir;
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    testing_door::write_jokes(dir, {{"Der Hausmeister", "Zeile 1"}});
    ASSERT_EQ(::mkfifo(dir.file("DOOR.SYS").c_str(), 0600), 0);
    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.file("DOOR.SYS")}, dir.path));
    ASSERT_TRUE(door.wait_exit(start_ms)) << "the door hangs";
    EXPECT_EQ(door.exit_status, 0);
    EXPECT_NE(door.tty.seen.find("Unable to read door information (drop) file."), std::string::npos) << door.tty.seen;
}

// A log on a full disk: the session runs to its end as ever and says once, on standard error
// after the console is closed, that its entries could not all be written.
TEST(FullDiskLog, TheSessionSaysSoOnce)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    testing_door::write_jokes(dir, {{"Der Hausmeister", "Zeile 1"}});
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "GR"));
    fs::create_symlink("/dev/full", dir.file("ZANIBUS1.LOG"));

    DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.file("DOOR.SYS")}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", start_ms)) << door.tty.seen;
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(start_ms));
    EXPECT_EQ(door.exit_status, 27);
    const std::string said = "ZANIBUS1.LOG: not every entry of this session could be written: No space left on device";
    const std::size_t at = door.tty.seen.find(said);
    EXPECT_NE(at, std::string::npos) << door.tty.seen;
    EXPECT_EQ(door.tty.seen.find(said, at + 1), std::string::npos) << "once";
}

} // namespace
