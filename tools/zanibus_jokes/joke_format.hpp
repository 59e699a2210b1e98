// The two database files as bytes in memory: writing them from jokes, and reading, checking and
// exporting them the way the door reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "joke_files/joke_database.hpp"
#include "tools/zanibus_jokes/joke_source.hpp"

namespace jokes {

// The contents of "zanibus!.idx" and "zanibus!.dat".
struct DatabaseImage {
    std::string index;
    std::string data;
};

// Stores the jokes one after another. False with `error` set when they do not fit the format
// (data past 2 GiB).
bool encode_jokes(const std::vector<Joke>& jokes, DatabaseImage& image, std::string& error);

// Stores one more joke after those already in the image, as encode_jokes does.
bool encode_joke(const Joke& joke, DatabaseImage& image, std::string& error);
// The same for an image whose first `data_before` bytes of data were written out already.
bool encode_joke(const Joke& joke, DatabaseImage& image, std::int64_t data_before, std::string& error);

std::int64_t record_total(const DatabaseImage& image);
joke_files::JokeIndexRecord record_at(const DatabaseImage& image, std::int64_t number); // from 0

// One record's lines as the door reads them: pieces of up to 79 bytes, decoded, line feeds
// removed.
struct StoredJoke {
    joke_files::JokeIndexRecord record;
    std::vector<std::string> lines;   // CP437, the title first
    bool outside = false;             // the record points outside the data file
    bool ended_early = false;         // the data ended before line_count lines
    std::vector<bool> broken_line;    // per line: it starts a stored line longer than 78 bytes
};
StoredJoke read_stored_joke(const DatabaseImage& image, std::int64_t number);

// One message per fault: records outside the data file, missing lines, lines over 78 bytes,
// records without lines, an empty index, bytes after the last record. Empty when sound.
std::vector<std::string> check_image(const DatabaseImage& image, std::string_view index_name,
                                     std::string_view data_name);

// A UTF-8 source with titles that builds the same files again. False with `error` set when a
// record cannot be written as source.
bool export_source(const DatabaseImage& image, std::string& out, std::string& error);

} // namespace jokes
