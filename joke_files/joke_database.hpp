// The joke files' format: an index of 6-byte records and a data file of shifted lines, opened
// read only. The door reads jokes through this; the joke tool writes files in this format.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/fd.hpp"

namespace joke_files {

// Every byte of a stored line before its line feed is stored as (plain + offset) mod 256.
inline constexpr std::uint8_t joke_byte_offset = 0x11;
// The one plain byte that cannot be stored: its shifted form would read as the line feed.
inline constexpr std::uint8_t joke_unstorable_byte = static_cast<std::uint8_t>(0x0A - joke_byte_offset);

inline constexpr const char* joke_data_file_name = "zanibus!.dat";
inline constexpr const char* joke_index_file_name = "zanibus!.idx";
inline constexpr int joke_index_record_size = 6;
inline constexpr int joke_line_piece = 79; // bytes read at a time, line feed included
inline constexpr int joke_max_body = 78;   // longest body that is read in one piece
inline constexpr int joke_screen_width = 77; // longest body that fits the screen from column 4
// Up to this many records the choice is the exact 15-bit formula; above it two draws are used.
inline constexpr std::int64_t joke_exact_choice_limit = 32768;

struct JokeIndexRecord {
    std::int32_t data_offset = 0; // byte offset of the first stored line
    std::int16_t line_count = 0;  // lines, title included; 0 or below means none
};

// The six stored bytes of a record and back: the offset (32 bits) then the line count (16
// bits), both signed and little-endian. The door and the joke tool read records only through
// this.
JokeIndexRecord decode_index_record(std::span<const std::uint8_t, joke_index_record_size> raw);
std::array<std::uint8_t, joke_index_record_size> encode_index_record(const JokeIndexRecord& record);

// Both files open for reading; moves, never copies.
struct JokeDatabase {
    kit::platform::Fd data_file;
    kit::platform::Fd index_file;
    std::int64_t data_position = 0; // where the next line starts in the data file
    std::uint32_t state = 0; // linear congruential generator
    std::string error;       // what went wrong, with the file's name
    std::string data_path;   // names as opened, for messages
    std::string index_path;
    std::int64_t record_number = -1; // record chosen by the last pick (from 0), -1 before
    std::int64_t record_total = 0;   // records in the index at the last pick
};

// Opens "zanibus!.dat" then "zanibus!.idx" in `dir` ("" = current directory) and seeds the
// generator from the low 16 bits of `now_seconds`. False with db.error set on failure.
bool open_joke_database(JokeDatabase& db, std::int64_t now_seconds, const std::string& dir = {});
void seed_generator(JokeDatabase& db, std::uint16_t seed);
int draw_random(JokeDatabase& db); // 0..32767
// Chooses a record for the draw r among n records: (n * r) / 32768 in signed 32-bit arithmetic,
// taken as a signed 16-bit number. Meant for 1 <= n <= 32768.
std::int32_t choose_record(std::int64_t n, int r);
// The widened choice for more than 32768 records, from a 30-bit draw (two draws joined).
std::int64_t choose_wide_record(std::int64_t n, std::uint32_t r30);
// Chooses a record, reads it and sets the data position to its first line. False with db.error set on failure:
// no whole record in the index, a record that points outside the data file, a read error.
bool pick_joke(JokeDatabase& db, JokeIndexRecord& record);
// The next stored line, decoded, with its line feed when one came within 79 bytes. Empty at the
// end of the data, and on a read error, with db.error set (and the error otherwise left alone).
std::string read_joke_line(JokeDatabase& db);
void decode_joke_line(std::span<std::uint8_t> bytes);

} // namespace joke_files
