// The joke database: an index of 6-byte records and a data file of shifted lines, read only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace door {

// Every byte of a stored line before its line feed is stored as (plain + offset) mod 256.
inline constexpr std::uint8_t joke_byte_offset = 0x11;

inline constexpr const char* joke_data_file_name = "zanibus!.dat";
inline constexpr const char* joke_index_file_name = "zanibus!.idx";
inline constexpr int joke_index_record_size = 6;
inline constexpr int joke_line_piece = 79; // bytes read at a time, line feed included

struct JokeIndexRecord {
    std::int32_t data_offset = 0; // byte offset of the first stored line
    std::int16_t line_count = 0;  // lines, title included; 0 or below means none
};

struct JokeDatabase {
    int data_fd = -1;
    int index_fd = -1;
    std::uint32_t state = 0; // linear congruential generator
    std::string error;       // what went wrong, with the file's name
    JokeDatabase() = default;
    JokeDatabase(const JokeDatabase&) = delete;
    JokeDatabase& operator=(const JokeDatabase&) = delete;
    ~JokeDatabase();
};

// Opens "zanibus!.dat" then "zanibus!.idx" in `dir` ("" = current directory) and seeds the
// generator from the low 16 bits of `now_seconds`. False with db.error set on failure.
bool open_joke_database(JokeDatabase& db, std::int64_t now_seconds, const std::string& dir = {});
void seed_generator(JokeDatabase& db, std::uint16_t seed);
int draw_random(JokeDatabase& db); // 0..32767
// Chooses a record for the draw r among n records.
std::int32_t choose_record(std::int64_t n, int r);
// Chooses a record, reads it and positions the data file. False with db.error set on failure.
bool pick_joke(JokeDatabase& db, JokeIndexRecord& record);
// The next stored line, decoded, with its line feed when one came within 79 bytes. Empty at the
// end of the data.
std::string read_joke_line(JokeDatabase& db);
void decode_joke_line(std::span<std::uint8_t> bytes);

} // namespace door
