// Reading the joke database: opening, the random choice of a record, and line-by-line reading
// at offsets in the two files, with the index never held in memory.
#include "joke_files/joke_database.hpp"

#include <cerrno>
#include <cstring>

#include "platform/files.hpp"
#include "platform/read_only_file.hpp"
#include "platform/visible_text.hpp"

namespace joke_files {

namespace {

// Opens one of the two files read-only, found as the door finds every named file.
kit::platform::Fd open_read_only(const std::string& dir, const char* name, std::string& path, std::string& error)
{
    path = kit::platform::find_file_nocase(dir, name).value_or(kit::platform::join_path(dir, name));
    // A named pipe would hold the door before its first joke, a directory read as empty jokes.
    bool not_regular = false;
    kit::platform::Fd fd = kit::platform::open_regular_read_only(path, not_regular);
    if (!fd)
        error = "Cannot open " + kit::platform::visible_text(path) + ": " + (not_regular ? "not a regular file" : std::strerror(errno));
    return fd;
}

std::string cannot_read(const std::string& path)
{
    return "Cannot read " + kit::platform::visible_text(path) + ": " + std::strerror(errno);
}

} // namespace

JokeIndexRecord decode_index_record(std::span<const std::uint8_t, joke_index_record_size> raw)
{
    JokeIndexRecord record;
    const std::uint32_t offset = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<std::uint32_t>(raw[3]) << 24;
    record.data_offset = static_cast<std::int32_t>(offset);
    record.line_count = static_cast<std::int16_t>(raw[4] | raw[5] << 8);
    return record;
}

std::array<std::uint8_t, joke_index_record_size> encode_index_record(const JokeIndexRecord& record)
{
    const auto o = static_cast<std::uint32_t>(record.data_offset);
    const auto l = static_cast<std::uint16_t>(record.line_count);
    return {static_cast<std::uint8_t>(o & 0xFF),       static_cast<std::uint8_t>(o >> 8 & 0xFF),
            static_cast<std::uint8_t>(o >> 16 & 0xFF), static_cast<std::uint8_t>(o >> 24 & 0xFF),
            static_cast<std::uint8_t>(l & 0xFF),       static_cast<std::uint8_t>(l >> 8 & 0xFF)};
}

bool open_joke_database(JokeDatabase& db, std::int64_t now_seconds, const std::string& dir)
{
    db.data_file.reset();
    db.index_file.reset();
    db.data_position = 0;
    db.error.clear();
    db.record_number = -1;
    db.record_total = 0;
    db.data_file = open_read_only(dir, joke_data_file_name, db.data_path, db.error);
    if (!db.data_file)
        return false;
    db.index_file = open_read_only(dir, joke_index_file_name, db.index_path, db.error);
    if (!db.index_file) {
        db.data_file.reset();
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
    // The sizes are taken at every pick: the files may have been rewritten in place meanwhile.
    auto length = kit::platform::file_size(db.index_file);
    if (!length) {
        db.error = cannot_read(db.index_path);
        return false;
    }
    std::int64_t n = *length / joke_index_record_size;
    db.record_total = n;
    if (n == 0) {
        db.error = kit::platform::visible_text(db.index_path) + " holds no joke record";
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

    std::array<std::uint8_t, joke_index_record_size> raw{};
    long got = kit::platform::read_at(db.index_file, k * joke_index_record_size, raw);
    if (got != static_cast<long>(raw.size())) {
        db.error = "Cannot read record " + std::to_string(k + 1) + " of " + kit::platform::visible_text(db.index_path) +
                   (got < 0 ? std::string(": ") + std::strerror(errno) : std::string(": file is short"));
        return false;
    }
    record = decode_index_record(raw);

    // A record whose lines would start outside the data file is a broken database, not a
    // short joke; say so instead of showing nothing.
    auto size = kit::platform::file_size(db.data_file);
    if (!size) {
        db.error = cannot_read(db.data_path);
        return false;
    }
    bool outside = record.data_offset < 0 || record.data_offset > *size ||
                   (record.line_count > 0 && record.data_offset == *size);
    if (outside) {
        db.error = "Record " + std::to_string(k + 1) + " of " + kit::platform::visible_text(db.index_path) + " points outside " +
                   kit::platform::visible_text(db.data_path) + " (offset " + std::to_string(record.data_offset) + ", size " +
                   std::to_string(static_cast<long long>(*size)) + ")";
        return false;
    }
    db.data_position = record.data_offset;
    return true;
}

std::string read_joke_line(JokeDatabase& db)
{
    std::uint8_t buffer[joke_line_piece];
    long n = kit::platform::read_at(db.data_file, db.data_position, buffer);
    if (n < 0) {
        db.error = cannot_read(db.data_path);
        return {};
    }
    std::size_t length = static_cast<std::size_t>(n);
    // What was read past the line feed is the next line's: it starts at its first byte.
    if (auto* lf = static_cast<std::uint8_t*>(std::memchr(buffer, '\n', length)))
        length = static_cast<std::size_t>(lf - buffer) + 1;
    db.data_position += static_cast<std::int64_t>(length);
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

} // namespace joke_files
