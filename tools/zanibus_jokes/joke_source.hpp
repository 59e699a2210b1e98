// Joke sources: UTF-8 text in the fortune format (jokes separated by a line holding only "%",
// the first line of a joke its title), turned into CP437 lines that the door can show.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jokes {

struct SourceOptions {
    bool numbered_titles = false; // fortune files: every joke titled "<title_text> N", all lines text
    std::string title_text;       // UTF-8, used with numbered_titles
    bool replace = false;         // characters that cannot be stored become "?" instead of errors
};

// One joke, ready to be stored: CP437 bytes, no line over the screen width.
struct Joke {
    std::string body;    // the title line, then the text lines, each ending in a line feed
    int line_count = 0;  // lines in body, the title included
    std::string_view file; // where it came from, for messages: the name given to the reader,
                           // which outlives the joke
    int source_line = 0; // its first line in that file, from 1
};

// The lines of a joke's body without their line feeds, the title first.
std::vector<std::string_view> joke_lines(const Joke& joke);

// Everything the reader has to say; each message starts with "file:line:column: ".
struct Diagnostics {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// Reads one source file's text and appends its jokes to `jokes`. Numbered titles continue from
// the number of jokes already in `jokes`. Empty jokes are skipped. False when an error was found
// (all errors of the file are in diag.errors).
bool read_joke_source(std::string_view file_name, std::string_view text, const SourceOptions& options,
                      std::vector<Joke>& jokes, Diagnostics& diag);

// The same, each joke handed to `take` as soon as it is read instead of collected. `count` is
// the number of jokes before this file (numbered titles continue from it); it grows by this
// file's.
using JokeSink = std::function<void(Joke&& joke)>;
bool read_joke_source(std::string_view file_name, std::string_view text, const SourceOptions& options,
                      std::size_t& count, const JokeSink& take, Diagnostics& diag);

// One joke as read so far: its converted lines, each followed by a line feed, in one buffer.
struct PendingJoke {
    std::string buffer;
    std::vector<std::size_t> starts;  // where each line starts in buffer
    std::vector<std::size_t> lengths; // its length without the line feed
    std::vector<int> line_numbers;    // its line in the source
    bool has_long_line = false;       // some line needs wrapping

    void clear()
    {
        buffer.clear();
        starts.clear();
        lengths.clear();
        line_numbers.clear();
        has_long_line = false;
    }
};

// A source read piece by piece, as it comes from a file: lines may break anywhere between two
// pieces. What read_joke_source does with a whole text, feed_source and finish_source do with
// its pieces, holding no more than the line and the joke under way. Numbered titles continue
// from `count`, which grows by the file's jokes.
struct SourceStream {
    SourceStream(std::string_view file_name, const SourceOptions& options, std::size_t& count,
                 const JokeSink& take, Diagnostics& diag);
    std::string_view file_name;     // outlives the stream (the jokes keep it)
    const SourceOptions& options;
    std::size_t& count;
    const JokeSink& take;
    Diagnostics& diag;
    std::size_t errors_before;      // errors of earlier files
    std::string numbered_title_text; // the title in CP437
    bool title_failed = false;      // the title text cannot be stored: the file is not read
    int line_number = 0;            // lines taken so far
    std::string partial_line;       // the start of a line the last piece broke off
    PendingJoke pending;
};
void feed_source(SourceStream& stream, std::string_view piece);
// Takes the last line and joke. False when an error was found in the file.
bool finish_source(SourceStream& stream);

// Breaks a CP437 line into pieces of at most `width` bytes at blanks, a word longer than a
// piece being cut. Blanks at a break are dropped; a piece that would read as the "%" separator
// is written " %".
std::vector<std::string> wrap_line(std::string_view line, std::size_t width);

} // namespace jokes
