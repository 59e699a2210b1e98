// The platform's file reading and appending on real files: the size limit of a whole read, a
// file's head, reads at offsets, a file's bytes mapped or read, the append that a disk filling
// up cuts back to whole entries, and a file's extended attributes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "platform/file_system.hpp"
#include "platform/files.hpp"
#include "platform/read_only_file.hpp"
#include "support/temp_dir.hpp"

namespace {

using kit::platform::FileRead;
using testing_files::TempDir;

struct WholeCase {
    const char* what;
    std::size_t size;
    std::size_t limit;
    bool too_large;
};

const WholeCase whole_cases[] = {
    {"empty", 0, 16, false},
    {"one byte under the limit", 15, 16, false},
    {"exactly the limit", 16, 16, false},
    {"one byte over the limit", 17, 16, true},
    {"far over the limit", 200000, 16, true},
    {"larger than the first read", 200000, 300000, false},
    {"no limit", 200000, SIZE_MAX, false},
};

TEST(ReadWholeFile, TheLimitKeepsOrRefusesTheWholeFile)
{
    TempDir dir;
    for (const WholeCase& c : whole_cases) {
        std::string content(c.size, '\0');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>('a' + i % 26);
        dir.write("f", content);
        std::string out = "left over";
        const FileRead r = kit::platform::read_whole_file(dir.file("f"), out, c.limit);
        EXPECT_EQ(r.error, 0) << c.what;
        EXPECT_TRUE(r.regular) << c.what;
        EXPECT_EQ(r.too_large, c.too_large) << c.what;
        EXPECT_EQ(r.size, static_cast<std::int64_t>(c.size)) << c.what;
        EXPECT_EQ(out, c.too_large ? std::string() : content) << c.what;
    }
}

TEST(ReadWholeFile, FaultsSayWhy)
{
    TempDir dir;
    std::string out;
    EXPECT_EQ(kit::platform::read_whole_file(dir.file("missing"), out).error, ENOENT);
    EXPECT_EQ(kit::platform::read_whole_file(dir.path, out).error, EISDIR);
    EXPECT_TRUE(out.empty());
}

// A pipe has no size: it is read to its end, and told apart from a regular file.
TEST(ReadWholeFile, APipeIsReadToItsEnd)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string content(100000, 'p');
    std::thread writer([&] { testing_files::write_file(fifo, content); });
    std::string out;
    const FileRead r = kit::platform::read_whole_file(fifo, out);
    writer.join();
    EXPECT_EQ(r.error, 0);
    EXPECT_FALSE(r.regular);
    EXPECT_EQ(out, content);
}

// A drop file's reader takes regular files only: a pipe in its place is not read at all, so a
// writer that never ends cannot hold the door up.
TEST(ReadFileHead, RegularOnlyLeavesAPipeUnread)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both ends held here: the open for reading does not wait, and bytes are there to be read.
    kit::platform::Fd both(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
    ASSERT_TRUE(both.valid());
    ASSERT_TRUE(kit::platform::write_all(both.get(), "data"));
    std::string out;
    const FileRead r = kit::platform::read_file_head(fifo, out, 4, kit::platform::FileKinds::regular_only);
    EXPECT_EQ(r.error, 0);
    EXPECT_FALSE(r.regular);
    EXPECT_EQ(out, "");
    // The same read for any file takes them.
    EXPECT_EQ(kit::platform::read_file_head(fifo, out, 4).error, 0);
    EXPECT_EQ(out, "data");
}

TEST(ReadFileHead, TheFirstBytesAndTheWholeSize)
{
    TempDir dir;
    dir.write("f", "0123456789");
    std::string out;
    FileRead r = kit::platform::read_file_head(dir.file("f"), out, 4);
    EXPECT_EQ(out, "0123");
    EXPECT_EQ(r.size, 10);
    EXPECT_FALSE(r.too_large);
    r = kit::platform::read_file_head(dir.file("f"), out, 40);
    EXPECT_EQ(out, "0123456789");
}

TEST(ReadAt, PiecesAtOffsetsLeaveNothingBehind)
{
    TempDir dir;
    dir.write("f", "abcdef");
    kit::platform::Fd fd = kit::platform::open_read_only(dir.file("f"));
    ASSERT_TRUE(fd.valid());
    std::uint8_t buf[4];
    EXPECT_EQ(kit::platform::read_at(fd, 4, buf), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "ef");
    EXPECT_EQ(kit::platform::read_at(fd, 1, buf), 4); // the last read moved nothing
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "bcde");
    EXPECT_EQ(kit::platform::read_at(fd, 6, buf), 0);
    EXPECT_EQ(kit::platform::read_at(fd, -1, buf), -1);
    EXPECT_EQ(kit::platform::file_size(fd), 6);
    EXPECT_FALSE(kit::platform::open_read_only(dir.file("missing")).valid());
}

// A name found (or not found) once is answered the same for as long as the answers are kept,
// whatever the directory does meanwhile: the directory is not read for it again.
TEST(FoundNames, EachNameIsLookedForOnce)
{
    TempDir dir;
    dir.write("Zanibus!.ans", "A");
    kit::platform::FoundNames found;
    EXPECT_EQ(kit::platform::find_file_nocase(found, dir.path, "ZANIBUS!.ANS"), dir.file("Zanibus!.ans"));
    EXPECT_EQ(kit::platform::find_file_nocase(found, dir.path, "ZANIBUS!.ASC"), std::nullopt);
    ASSERT_EQ(::rename(dir.file("Zanibus!.ans").c_str(), dir.file("other").c_str()), 0);
    dir.write("zanibus!.asc", "B");
    EXPECT_EQ(kit::platform::find_file_nocase(found, dir.path, "ZANIBUS!.ANS"), dir.file("Zanibus!.ans"));
    EXPECT_EQ(kit::platform::find_file_nocase(found, dir.path, "ZANIBUS!.ASC"), std::nullopt);
    kit::platform::FoundNames fresh;
    EXPECT_EQ(kit::platform::find_file_nocase(fresh, dir.path, "ZANIBUS!.ANS"), std::nullopt);
    EXPECT_EQ(kit::platform::find_file_nocase(fresh, dir.path, "ZANIBUS!.ASC"), dir.file("zanibus!.asc"));
}

// Reads from where the descriptor stands, a pipe too, to its end.
TEST(ReadNext, APipeIsReadPieceByPiece)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { testing_files::write_file(fifo, "abcdef"); });
    kit::platform::Fd fd = kit::platform::open_read_only(fifo);
    ASSERT_TRUE(fd.valid());
    std::string got;
    std::uint8_t buf[4];
    for (long n; (n = kit::platform::read_next(fd, buf)) > 0;)
        got.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    writer.join();
    EXPECT_EQ(got, "abcdef");
}

TEST(FileBytes, MappedReadOrMissing)
{
    TempDir dir;
    dir.write("text", "Erster Witz\n%\n");
    dir.write("empty", "");
    kit::platform::FileBytes bytes;
    EXPECT_EQ(bytes.load(dir.file("text")), 0);
    EXPECT_EQ(bytes.bytes(), "Erster Witz\n%\n");
    // Moved, the bytes go along and the old value holds none.
    kit::platform::FileBytes moved = std::move(bytes);
    EXPECT_EQ(moved.bytes(), "Erster Witz\n%\n");
    EXPECT_TRUE(bytes.bytes().empty());
    EXPECT_EQ(moved.load(dir.file("empty")), 0);
    EXPECT_TRUE(moved.bytes().empty());
    EXPECT_EQ(moved.load(dir.file("missing")), ENOENT);
    EXPECT_TRUE(moved.bytes().empty());

    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { testing_files::write_file(fifo, "piped\n"); });
    EXPECT_EQ(moved.load(fifo), 0);
    writer.join();
    EXPECT_EQ(moved.bytes(), "piped\n");
}

// A disk that takes only part of an entry: the file is cut back to where it ended.
TEST(AppendWhole, APartWrittenIsCutBack)
{
    TempDir dir;
    const std::string path = dir.file("log");
    const kit::platform::FileSystem& real = kit::platform::real_file_system();
    kit::platform::FileSystem filling = real;
    filling.write = [&](int fd, std::string_view bytes, std::int64_t offset, std::size_t& done) {
        real.write(fd, bytes.substr(0, bytes.size() / 2), offset, done);
        errno = ENOSPC;
        return false;
    };
    kit::platform::Fd fd = real.open_to_append(path);
    ASSERT_TRUE(fd.valid());
    EXPECT_TRUE(kit::platform::append_whole(real, fd, "first entry\r\n"));
    EXPECT_FALSE(kit::platform::append_whole(filling, fd, "second entry\r\n"));
    EXPECT_TRUE(kit::platform::append_whole(real, fd, "third entry\r\n"));
    EXPECT_EQ(testing_files::read_file(path), "first entry\r\nthird entry\r\n");
}

// A file's extended attributes in the order of their names, a value longer than a first guess
// whole; a symbolic link's own (a link has none of its file's); none on a plain file; an entry
// that is not there an error.
TEST(FileAttributes, NamesAndValuesOfTheEntryItself)
{
    TempDir dir;
    const std::string file = dir.file("DOOR.SYS");
    dir.write("DOOR.SYS", "COM1:\r\n");
    const std::string long_value(3000, 'v');
    if (::setxattr(file.c_str(), "user.zeta", "z", 1, 0) != 0 ||
        ::setxattr(file.c_str(), "user.alpha", long_value.data(), long_value.size(), 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system: " << std::strerror(errno);
    const auto& fs = kit::platform::real_file_system();
    kit::platform::FileAttributes got;
    ASSERT_EQ(fs.attributes(file, got), 0);
    const kit::platform::FileAttributes want{{"user.alpha", long_value}, {"user.zeta", "z"}};
    EXPECT_EQ(got, want);

    ASSERT_EQ(::symlink("DOOR.SYS", dir.file("link").c_str()), 0);
    ASSERT_EQ(fs.attributes(dir.file("link"), got), 0);
    EXPECT_TRUE(got.empty());

    dir.write("plain", "x");
    ASSERT_EQ(fs.attributes(dir.file("plain"), got), 0);
    EXPECT_TRUE(got.empty());

    errno = 0;
    EXPECT_EQ(fs.attributes(dir.file("gone"), got), -1);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
