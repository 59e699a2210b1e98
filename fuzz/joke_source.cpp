// Fuzzes the source reader: read in pieces it reads as the whole text does; whatever it accepts
// must store, check clean, and come back from an export as the very same files.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zanibus_jokes/joke_format.hpp"
#include "tools/zanibus_jokes/joke_source.hpp"

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "joke_source: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    jokes::SourceOptions options;
    options.numbered_titles = data[0] & 1;
    options.replace = data[0] & 2;
    options.title_text = "Witz";
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<jokes::Joke> all;
    jokes::Diagnostics diag;
    const bool read = jokes::read_joke_source("fuzz", text, options, all, diag);

    // Read in pieces, as the build reads a file, the same text gives the same.
    const std::size_t piece = 1 + (data[0] >> 2);
    std::vector<jokes::Joke> pieces;
    jokes::Diagnostics diag_pieces;
    std::size_t count = 0;
    const jokes::JokeSink take = [&](jokes::Joke&& j) { pieces.push_back(std::move(j)); };
    jokes::SourceStream stream("fuzz", options, count, take, diag_pieces);
    for (std::size_t at = 0; at < text.size(); at += piece)
        jokes::feed_source(stream, text.substr(at, piece));
    if (jokes::finish_source(stream) != read || diag_pieces.errors != diag.errors ||
        diag_pieces.warnings != diag.warnings || pieces.size() != all.size())
        fail("a text read in pieces reads otherwise");
    for (std::size_t i = 0; i < all.size(); ++i)
        if (pieces[i].body != all[i].body || pieces[i].line_count != all[i].line_count ||
            pieces[i].source_line != all[i].source_line)
            fail("a joke read in pieces differs");

    if (!read || all.empty())
        return 0;
    for (const jokes::Joke& joke : all) {
        std::vector<std::string_view> lines = jokes::joke_lines(joke);
        if (static_cast<int>(lines.size()) != joke.line_count)
            fail("line count differs from the lines");
        for (std::string_view line : lines)
            if (line.size() > 77)
                fail("line wider than the screen");
    }
    jokes::DatabaseImage image;
    std::string error;
    if (!jokes::encode_jokes(all, image, error))
        fail("encoding failed");
    if (!jokes::check_image(image, "i", "d").empty())
        fail("check finds faults in a fresh database");

    std::string exported;
    if (!jokes::export_source(image, exported, error))
        fail("export refused a fresh database");
    std::vector<jokes::Joke> again;
    jokes::Diagnostics diag_again;
    if (!jokes::read_joke_source("export", exported, {}, again, diag_again))
        fail("the export does not read back");
    jokes::DatabaseImage image_again;
    if (!jokes::encode_jokes(again, image_again, error))
        fail("encoding the export failed");
    if (image_again.index != image.index || image_again.data != image.data)
        fail("export and build do not give the same files");
    return 0;
}
