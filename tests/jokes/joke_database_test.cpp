// The door's reading of the joke database: the generator, the choice of a record, the line
// pieces, and the faults of real files in a temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "joke_files/joke_database.hpp"
#include "support/temp_dir.hpp"

namespace {

using joke_files::JokeDatabase;
using joke_files::JokeIndexRecord;

std::string record_bytes(std::int32_t offset, std::int16_t lines)
{
    auto o = static_cast<std::uint32_t>(offset);
    auto l = static_cast<std::uint16_t>(lines);
    return {static_cast<char>(o), static_cast<char>(o >> 8), static_cast<char>(o >> 16),
            static_cast<char>(o >> 24), static_cast<char>(l), static_cast<char>(l >> 8)};
}

std::string stored(std::string_view plain)
{
    std::string out;
    for (char c : plain)
        out += static_cast<char>(static_cast<std::uint8_t>(c) + joke_files::joke_byte_offset);
    return out + '\n';
}

class JokeFiles : public ::testing::Test {
protected:
    testing_files::TempDir temp;
    std::string dir = temp.path;

    void write(const std::string& name, const std::string& bytes, bool append = false)
    {
        std::ofstream out(dir + "/" + name, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        out << bytes;
    }
    // n records; record i points at stored line i, a one-line joke "joke i".
    void write_numbered(int n, std::size_t trailing = 0)
    {
        std::string index, data;
        for (int i = 0; i < n; ++i) {
            index += record_bytes(static_cast<std::int32_t>(data.size()), 1);
            data += stored("joke " + std::to_string(i));
        }
        index.append(trailing, '\x7F');
        write(joke_files::joke_index_file_name, index);
        write(joke_files::joke_data_file_name, data);
    }
    void open(JokeDatabase& db, std::int64_t now = 1)
    {
        ASSERT_TRUE(joke_files::open_joke_database(db, now, dir)) << db.error;
    }
};

TEST(JokeGenerator, SeedOneGivesTheKnownDraws)
{
    JokeDatabase db;
    joke_files::seed_generator(db, 1);
    std::vector<int> draws;
    for (int i = 0; i < 5; ++i)
        draws.push_back(joke_files::draw_random(db));
    EXPECT_EQ(draws, (std::vector<int>{346, 130, 10982, 1090, 11656}));
}

TEST(JokeGenerator, DrawsStayInFifteenBits)
{
    JokeDatabase db;
    joke_files::seed_generator(db, 0xFFFF);
    for (int i = 0; i < 100000; ++i) {
        int r = joke_files::draw_random(db);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(JokeChoice, ExactFormula)
{
    struct Case {
        std::int64_t n;
        int r;
        std::int32_t k;
    };
    const Case cases[] = {
        {100, 346, 1}, {100, 130, 0}, {100, 10982, 33}, {100, 1090, 3}, {100, 11656, 35},
        {100, 32767, 99}, {100, 0, 0}, {1, 32767, 0}, {10, 3276, 0}, {10, 3277, 1},
        {32768, 32767, 32767}, {32768, 0, 0}, {32767, 32767, 32766},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joke_files::choose_record(c.n, c.r), c.k) << "n=" << c.n << " r=" << c.r;
}

TEST(JokeChoice, WideChoiceReachesEveryEnd)
{
    const std::uint32_t top = (1u << 30) - 1;
    EXPECT_EQ(joke_files::choose_wide_record(32769, 0), 0);
    EXPECT_EQ(joke_files::choose_wide_record(32769, top), 32768);
    EXPECT_EQ(joke_files::choose_wide_record(1000000, top), 999999);
    const std::int64_t huge = std::int64_t{1} << 60;
    EXPECT_EQ(joke_files::choose_wide_record(huge, top), huge - 1 - ((huge - 1) >> 30));
}

TEST_F(JokeFiles, SeedOnePicksTheKnownRecordsWithOrWithoutTrailingBytes)
{
    for (std::size_t trailing : {0u, 5u}) {
        write_numbered(100, trailing);
        JokeDatabase db;
        open(db, 0x7A3B0001); // only the low 16 bits seed
        std::vector<std::int64_t> picked;
        for (int i = 0; i < 5; ++i) {
            JokeIndexRecord r;
            ASSERT_TRUE(joke_files::pick_joke(db, r)) << db.error;
            EXPECT_EQ(db.record_total, 100);
            picked.push_back(db.record_number);
            EXPECT_EQ(joke_files::read_joke_line(db), "joke " + std::to_string(db.record_number) + "\n");
        }
        EXPECT_EQ(picked, (std::vector<std::int64_t>{1, 0, 33, 3, 35})) << "trailing " << trailing;
    }
}

TEST_F(JokeFiles, IndexIsMeasuredAgainBeforeEveryPick)
{
    write_numbered(1);
    JokeDatabase db;
    open(db);
    JokeIndexRecord r;
    ASSERT_TRUE(joke_files::pick_joke(db, r));
    ASSERT_TRUE(joke_files::pick_joke(db, r));
    EXPECT_EQ(db.record_number, 0);
    // Grow both files in place: the open descriptors see the new length.
    std::string index, data = stored("joke 0");
    index += record_bytes(0, 1);
    for (int i = 1; i < 100; ++i) {
        index += record_bytes(static_cast<std::int32_t>(data.size()), 1);
        data += stored("joke " + std::to_string(i));
    }
    write(joke_files::joke_data_file_name, data.substr(stored("joke 0").size()), true);
    write(joke_files::joke_index_file_name, index.substr(6), true);
    ASSERT_TRUE(joke_files::pick_joke(db, r)) << db.error; // third draw, 10982
    EXPECT_EQ(db.record_number, 33);
    EXPECT_EQ(joke_files::read_joke_line(db), "joke 33\n");
}

TEST_F(JokeFiles, RecordFieldsAreLittleEndianAndSigned)
{
    for (std::int16_t lines : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{-32768}, std::int16_t{300}}) {
        write(joke_files::joke_data_file_name, stored("title"));
        write(joke_files::joke_index_file_name, record_bytes(0, lines));
        JokeDatabase db;
        open(db);
        JokeIndexRecord r;
        ASSERT_TRUE(joke_files::pick_joke(db, r)) << db.error;
        EXPECT_EQ(r.line_count, lines);
        EXPECT_EQ(r.data_offset, 0);
    }
}

TEST_F(JokeFiles, LongStoredLineComesInPiecesOf79)
{
    std::string plain(100, 'x');
    for (int i = 0; i < 100; ++i)
        plain[i] = static_cast<char>('A' + i % 26);
    write(joke_files::joke_data_file_name, "junk" + stored(plain) + stored("next"));
    write(joke_files::joke_index_file_name, record_bytes(4, 3));
    JokeDatabase db;
    open(db);
    JokeIndexRecord r;
    ASSERT_TRUE(joke_files::pick_joke(db, r)) << db.error;
    EXPECT_EQ(joke_files::read_joke_line(db), plain.substr(0, 79));
    EXPECT_EQ(joke_files::read_joke_line(db), plain.substr(79) + "\n");
    EXPECT_EQ(joke_files::read_joke_line(db), "next\n");
    EXPECT_EQ(joke_files::read_joke_line(db), ""); // the end of the data: the joke ends early
    EXPECT_EQ(db.error, "");
}

TEST_F(JokeFiles, ShortLinesGiveBackWhatWasReadPastTheirEnd)
{
    std::string data;
    std::vector<std::string> lines = {"", "a", std::string(78, 'b'), std::string(77, 'c'), "d"};
    for (const std::string& l : lines)
        data += stored(l);
    write(joke_files::joke_data_file_name, data);
    write(joke_files::joke_index_file_name, record_bytes(0, 5));
    JokeDatabase db;
    open(db);
    JokeIndexRecord r;
    ASSERT_TRUE(joke_files::pick_joke(db, r));
    for (const std::string& l : lines)
        EXPECT_EQ(joke_files::read_joke_line(db), l + "\n");
}

// The index record's six bytes, as the door and the joke tool both read and write them: both
// fields signed and little-endian.
TEST(JokeIndexRecords, SixBytesEachWay)
{
    struct Case {
        std::int32_t offset;
        std::int16_t lines;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {0x12345678, 0x1234}, {-1, -1}, {INT32_MIN, INT16_MIN},
                          {INT32_MAX, INT16_MAX}, {0x80, 0x80}, {0xFF00, -2}};
    for (const Case& c : cases) {
        const std::string expected = record_bytes(c.offset, c.lines);
        const auto raw = joke_files::encode_index_record({c.offset, c.lines});
        EXPECT_EQ(std::string(raw.begin(), raw.end()), expected) << c.offset << " " << c.lines;
        const JokeIndexRecord r = joke_files::decode_index_record(raw);
        EXPECT_EQ(r.data_offset, c.offset);
        EXPECT_EQ(r.line_count, c.lines);
    }
}

TEST(JokeDecoding, TheShiftNotTheValueDecides)
{
    // Stored bytes and what they decode to; the line feed is never shifted.
    std::vector<std::uint8_t> bytes = {0x00, 0x11, 0x10, 0xFF, 0x1E, '\n', 0x00};
    joke_files::decode_joke_line(bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xEF, 0x00, 0xFF, 0xEE, 0x0D, '\n', 0x00}));
}

TEST_F(JokeFiles, ShiftedZeroByteReadsNormally)
{
    write(joke_files::joke_data_file_name, std::string("\x00\x59\x00\n", 4));
    write(joke_files::joke_index_file_name, record_bytes(0, 1));
    JokeDatabase db;
    open(db);
    JokeIndexRecord r;
    ASSERT_TRUE(joke_files::pick_joke(db, r));
    EXPECT_EQ(joke_files::read_joke_line(db), "\xEF\x48\xEF\n");
}

TEST_F(JokeFiles, OpeningFaultsNameTheFile)
{
    JokeDatabase db;
    EXPECT_FALSE(joke_files::open_joke_database(db, 1, dir));
    EXPECT_NE(db.error.find("zanibus!.dat"), std::string::npos) << db.error; // opened first
    write(joke_files::joke_data_file_name, stored("x"));
    EXPECT_FALSE(joke_files::open_joke_database(db, 1, dir));
    EXPECT_NE(db.error.find("zanibus!.idx"), std::string::npos) << db.error;
    EXPECT_FALSE(db.data_file.valid());
}

// What is no regular file is refused at once: a named pipe would hold the door in its open for
// good, a directory would read as empty jokes.
TEST_F(JokeFiles, WhatIsNoRegularFileIsRefusedWithItsName)
{
    for (const char* name : {joke_files::joke_data_file_name, joke_files::joke_index_file_name}) {
        for (bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(name) + (fifo ? " as a named pipe" : " as a directory"));
            write(joke_files::joke_data_file_name, stored("x"));
            write(joke_files::joke_index_file_name, record_bytes(0, 1));
            std::filesystem::remove(dir + "/" + name);
            if (fifo)
                ASSERT_EQ(::mkfifo((dir + "/" + name).c_str(), 0600), 0);
            else
                std::filesystem::create_directory(dir + "/" + name);
            JokeDatabase db;
            EXPECT_FALSE(joke_files::open_joke_database(db, 1, dir));
            EXPECT_NE(db.error.find(std::string(name) + ": not a regular file"), std::string::npos) << db.error;
            EXPECT_FALSE(db.data_file.valid());
            EXPECT_FALSE(db.index_file.valid());
            std::filesystem::remove(dir + "/" + name);
        }
    }
}

// A read that fails is an error with the file's name, not an empty line.
TEST_F(JokeFiles, AReadErrorIsAnError)
{
    write_numbered(1);
    JokeDatabase db;
    open(db);
    JokeIndexRecord r;
    ASSERT_TRUE(joke_files::pick_joke(db, r)) << db.error;
    db.data_file = kit::platform::Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY)); // reads fail with EISDIR
    ASSERT_TRUE(db.data_file.valid());
    EXPECT_EQ(joke_files::read_joke_line(db), "");
    EXPECT_NE(db.error.find("Cannot read " + db.data_path), std::string::npos) << db.error;
}

TEST_F(JokeFiles, NamesAreFoundWithoutRegardToCase)
{
    write("ZANIBUS!.DAT", stored("upper"));
    write("Zanibus!.Idx", record_bytes(0, 1));
    JokeDatabase db;
    open(db);
    JokeIndexRecord r;
    ASSERT_TRUE(joke_files::pick_joke(db, r)) << db.error;
    EXPECT_EQ(joke_files::read_joke_line(db), "upper\n");
}

TEST_F(JokeFiles, BrokenIndexesAreReportedWithTheFileName)
{
    struct Case {
        std::string index;
        const char* expected;
    };
    const Case cases[] = {
        {"", "holds no joke record"},
        {"\x01\x02\x03\x04\x05", "holds no joke record"},
        {record_bytes(8, 1), "points outside"},   // the data file holds 8 bytes: nothing left
        {record_bytes(9, 0), "points outside"},
        {record_bytes(-1, 1), "points outside"},
        {record_bytes(-100, 0), "points outside"},
    };
    for (const Case& c : cases) {
        write(joke_files::joke_data_file_name, stored("abcdef") + "x");
        write(joke_files::joke_index_file_name, c.index);
        JokeDatabase db;
        open(db);
        JokeIndexRecord r;
        EXPECT_FALSE(joke_files::pick_joke(db, r));
        EXPECT_NE(db.error.find(c.expected), std::string::npos) << db.error;
        EXPECT_NE(db.error.find("zanibus!.idx"), std::string::npos) << db.error;
    }
}

TEST_F(JokeFiles, RecordAtTheVeryEndWithoutLinesIsFine)
{
    write(joke_files::joke_data_file_name, stored("abc"));
    write(joke_files::joke_index_file_name, record_bytes(4, 0));
    JokeDatabase db;
    open(db);
    JokeIndexRecord r;
    EXPECT_TRUE(joke_files::pick_joke(db, r)) << db.error;
}

TEST_F(JokeFiles, MoreThan32768RecordsAreAllWithinReach)
{
    const int n = 40000;
    std::string index;
    for (int i = 0; i < n; ++i)
        index += record_bytes(0, static_cast<std::int16_t>(i % 2 + 1));
    write(joke_files::joke_index_file_name, index);
    write(joke_files::joke_data_file_name, stored("t") + stored("u"));
    JokeDatabase db;
    open(db, 4711);
    std::int64_t above = 0, highest = 0;
    for (int i = 0; i < 2000; ++i) {
        JokeIndexRecord r;
        ASSERT_TRUE(joke_files::pick_joke(db, r)) << db.error;
        ASSERT_GE(db.record_number, 0);
        ASSERT_LT(db.record_number, n);
        EXPECT_EQ(r.line_count, db.record_number % 2 + 1);
        above += db.record_number >= 32768;
        highest = std::max(highest, db.record_number);
    }
    EXPECT_GT(above, 200); // about 18% of the picks
    EXPECT_GT(highest, 39000);
}

} // namespace
