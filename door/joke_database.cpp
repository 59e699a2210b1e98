// Reading the joke database: opening, the random choice of a record, and line-by-line reading
// through plain descriptors, with the index never held in memory.
#include "door/joke_database.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.hpp"

namespace door {

namespace {

void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Opens one of the two files read-only, found as the door finds every named file.
int open_read_only(const std::string& dir, const char* name, std::string& path, std::string& error)
{
    path = kit::platform::find_file_nocase(dir, name).value_or(kit::platform::join_path(dir, name));
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        error = "Cannot open " + path + ": " + std::strerror(errno);
    return fd;
}

// read() that retries on signals; -1 on error.
ssize_t read_some(int fd, void* buffer, std::size_t size)
{
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

JokeDatabase::~JokeDatabase()
{
    close_fd(data_fd);
    close_fd(index_fd);
}

bool open_joke_database(JokeDatabase& db, std::int64_t now_seconds, const std::string& dir)
{
    close_fd(db.data_fd);
    close_fd(db.index_fd);
    db.error.clear();
    db.record_number = -1;
    db.record_total = 0;
    db.data_fd = open_read_only(dir, joke_data_file_name, db.data_path, db.error);
    if (db.data_fd < 0)
        return false;
    db.index_fd = open_read_only(dir, joke_index_file_name, db.index_path, db.error);
    if (db.index_fd < 0) {
        close_fd(db.data_fd);
        return false;
    }
    seed_generator(db, static_cast<std::uint16_t>(now_seconds & 0xFFFF));
    return true;
}

void seed_generator(JokeDatabase& db, std::uint16_t seed)
{
    db.state = seed;
}

int draw_random(JokeDatabase& db)
{
    db.state = db.state * 22695477u + 1u;
    return static_cast<int>((db.state >> 16) & 0x7FFF);
}

std::int32_t choose_record(std::int64_t n, int r)
{
    std::int32_t product = static_cast<std::int32_t>(n) * static_cast<std::int32_t>(r);
    return static_cast<std::int16_t>(product / 32768);
}

std::int64_t choose_wide_record(std::int64_t n, std::uint32_t r30)
{
    // n is at most 2^63 / 6 (an index length over 6), so the product needs 128 bits in general.
    unsigned __int128 product = static_cast<unsigned __int128>(n) * (r30 & 0x3FFFFFFFu);
    return static_cast<std::int64_t>(product >> 30);
}

bool pick_joke(JokeDatabase& db, JokeIndexRecord& record)
{
    record = {};
    off_t length = ::lseek(db.index_fd, 0, SEEK_END);
    if (length < 0) {
        db.error = "Cannot read " + db.index_path + ": " + std::strerror(errno);
        return false;
    }
    std::int64_t n = length / joke_index_record_size;
    db.record_total = n;
    if (n == 0) {
        db.error = db.index_path + " holds no joke record";
        return false;
    }

    std::int64_t k;
    if (n <= joke_exact_choice_limit) {
        k = choose_record(n, draw_random(db));
    } else {
        std::uint32_t high = static_cast<std::uint32_t>(draw_random(db));
        std::uint32_t low = static_cast<std::uint32_t>(draw_random(db));
        k = choose_wide_record(n, (high << 15) | low);
    }
    db.record_number = k;

    unsigned char raw[joke_index_record_size];
    ssize_t got = -1;
    if (::lseek(db.index_fd, static_cast<off_t>(k) * joke_index_record_size, SEEK_SET) >= 0)
        got = read_some(db.index_fd, raw, sizeof raw);
    if (got != static_cast<ssize_t>(sizeof raw)) {
        db.error = "Cannot read record " + std::to_string(k + 1) + " of " + db.index_path +
                   (got < 0 ? std::string(": ") + std::strerror(errno) : std::string(": file is short"));
        return false;
    }
    std::uint32_t offset = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<std::uint32_t>(raw[3]) << 24;
    record.data_offset = static_cast<std::int32_t>(offset);
    record.line_count = static_cast<std::int16_t>(raw[4] | raw[5] << 8);

    // A record whose lines would start outside the data file is a broken database, not a
    // short joke; say so instead of showing nothing.
    struct stat st{};
    if (::fstat(db.data_fd, &st) != 0) {
        db.error = "Cannot read " + db.data_path + ": " + std::strerror(errno);
        return false;
    }
    bool outside = record.data_offset < 0 || record.data_offset > st.st_size ||
                   (record.line_count > 0 && record.data_offset == st.st_size);
    if (outside) {
        db.error = "Record " + std::to_string(k + 1) + " of " + db.index_path + " points outside " +
                   db.data_path + " (offset " + std::to_string(record.data_offset) + ", size " +
                   std::to_string(static_cast<long long>(st.st_size)) + ")";
        return false;
    }
    if (::lseek(db.data_fd, record.data_offset, SEEK_SET) < 0) {
        db.error = "Cannot read " + db.data_path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string read_joke_line(JokeDatabase& db)
{
    std::uint8_t buffer[joke_line_piece + 1];
    ssize_t n = read_some(db.data_fd, buffer, joke_line_piece);
    if (n < 0) {
        db.error = "Cannot read " + db.data_path + ": " + std::strerror(errno);
        return {};
    }
    std::size_t length = static_cast<std::size_t>(n);
    if (auto* lf = static_cast<std::uint8_t*>(std::memchr(buffer, '\n', length))) {
        std::size_t line = static_cast<std::size_t>(lf - buffer) + 1;
        // Give back what was read past the line feed, so the next line starts at its first byte.
        if (line < length &&
            ::lseek(db.data_fd, -static_cast<off_t>(length - line), SEEK_CUR) < 0) {
            db.error = "Cannot read " + db.data_path + ": " + std::strerror(errno);
            return {};
        }
        length = line;
    }
    decode_joke_line(std::span<std::uint8_t>(buffer, length));
    return std::string(reinterpret_cast<const char*>(buffer), length);
}

void decode_joke_line(std::span<std::uint8_t> bytes)
{
    for (std::uint8_t& b : bytes) {
        if (b == '\n')
            break;
        b = static_cast<std::uint8_t>(b - joke_byte_offset);
    }
}

} // namespace door
