// Encoding jokes into the index and data images, and reading records back as the door does.
#include "tools/zanibus_jokes/joke_format.hpp"

#include <array>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cp437.hpp"

namespace jokes {

namespace {

static_assert(joke_files::joke_byte_offset <= 0x80, "the eight-byte shift below adds without carries");

// The stored form of every plain byte; the line feed stays as it is.
constexpr std::array<std::uint8_t, 256> stored_bytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = b == '\n' ? '\n' : static_cast<std::uint8_t>(b + joke_files::joke_byte_offset);
    return table;
}();

void append_stored_body(std::string& data, std::string_view body)
{
    std::size_t at = data.size();
    data.resize(at + body.size());
    auto* out = reinterpret_cast<std::uint8_t*>(data.data() + at);
    const auto* in = reinterpret_cast<const std::uint8_t*>(body.data());
    // Eight bytes at a time: add the offset to each byte without carries between them, then
    // put the line feeds back.
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Fu;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the offset added to each, the line feeds put back.
    const __m128i offset = _mm_set1_epi8(static_cast<char>(joke_files::joke_byte_offset));
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= body.size(); i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i is_lf = _mm_cmpeq_epi8(x, lf);
        const __m128i stored = _mm_or_si128(_mm_and_si128(is_lf, x), _mm_andnot_si128(is_lf, _mm_add_epi8(x, offset)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), stored);
    }
#endif
    for (; i + 8 <= body.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, in + i, 8);
        std::uint64_t shifted = ((x & lows) + joke_files::joke_byte_offset * ones) ^ (x & highs);
        std::uint64_t v = x ^ '\n' * ones;
        std::uint64_t is_lf = ~(((v & lows) + lows) | v) & highs; // high bit of each line feed
        std::uint64_t mask = (is_lf >> 7) * 0xFF;
        std::uint64_t stored = (shifted & ~mask) | (x & mask);
        std::memcpy(out + i, &stored, 8);
    }
    for (; i < body.size(); ++i)
        out[i] = stored_bytes[in[i]];
}

void append_record(std::string& index, std::int32_t offset, std::int16_t lines)
{
    const auto raw = joke_files::encode_index_record({offset, lines});
    index.append(reinterpret_cast<const char*>(raw.data()), raw.size());
}

bool is_separator_text(std::string_view line)
{
    return !line.empty() && line[0] == '%' && line.find_first_not_of(" \t", 1) == std::string_view::npos;
}

} // namespace

bool encode_joke(const Joke& joke, DatabaseImage& image, std::string& error)
{
    return encode_joke(joke, image, 0, error);
}

bool encode_joke(const Joke& joke, DatabaseImage& image, std::int64_t data_before, std::string& error)
{
    const std::int64_t offset = data_before + static_cast<std::int64_t>(image.data.size());
    if (offset > std::numeric_limits<std::int32_t>::max()) {
        error = std::string(joke.file) + ":" + std::to_string(joke.source_line) +
                ": the data file would grow past 2 GiB";
        return false;
    }
    append_record(image.index, static_cast<std::int32_t>(offset), static_cast<std::int16_t>(joke.line_count));
    append_stored_body(image.data, joke.body);
    return true;
}

bool encode_jokes(const std::vector<Joke>& jokes, DatabaseImage& image, std::string& error)
{
    image = {};
    std::size_t data_size = 0;
    for (const Joke& joke : jokes)
        data_size += joke.body.size();
    image.data.reserve(data_size);
    image.index.reserve(jokes.size() * joke_files::joke_index_record_size);
    for (const Joke& joke : jokes)
        if (!encode_joke(joke, image, error))
            return false;
    return true;
}

std::int64_t record_total(const DatabaseImage& image)
{
    return static_cast<std::int64_t>(image.index.size() / joke_files::joke_index_record_size);
}

joke_files::JokeIndexRecord record_at(const DatabaseImage& image, std::int64_t number)
{
    const auto* raw = reinterpret_cast<const std::uint8_t*>(image.index.data()) +
                      number * joke_files::joke_index_record_size;
    return joke_files::decode_index_record(std::span<const std::uint8_t, joke_files::joke_index_record_size>(
        raw, joke_files::joke_index_record_size));
}

StoredJoke read_stored_joke(const DatabaseImage& image, std::int64_t number)
{
    StoredJoke joke;
    joke.record = record_at(image, number);
    const std::string& data = image.data;
    auto offset = joke.record.data_offset;
    if (offset < 0 || static_cast<std::size_t>(offset) > data.size() ||
        (joke.record.line_count > 0 && static_cast<std::size_t>(offset) == data.size())) {
        joke.outside = true;
        return joke;
    }
    std::size_t pos = static_cast<std::size_t>(offset);
    bool inside_long_line = false; // the last piece ended without its line feed
    for (int i = 0; i < joke.record.line_count; ++i) {
        if (pos >= data.size()) {
            joke.ended_early = true;
            break;
        }
        std::size_t take = std::min<std::size_t>(joke_files::joke_line_piece, data.size() - pos);
        const void* lf = std::memchr(data.data() + pos, '\n', take);
        bool has_lf = lf != nullptr;
        if (has_lf)
            take = static_cast<std::size_t>(static_cast<const char*>(lf) - (data.data() + pos)) + 1;
        std::string piece = data.substr(pos, take);
        pos += take;
        joke_files::decode_joke_line(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(piece.data()),
                                                       piece.size()));
        if (has_lf)
            piece.pop_back();
        bool full_piece = !has_lf && take == static_cast<std::size_t>(joke_files::joke_line_piece);
        joke.broken_line.push_back(full_piece && !inside_long_line);
        inside_long_line = full_piece;
        joke.lines.push_back(std::move(piece));
    }
    return joke;
}

std::vector<std::string> check_image(const DatabaseImage& image, std::string_view index_name,
                                     std::string_view data_name)
{
    std::vector<std::string> faults;
    std::string idx(index_name);
    std::int64_t total = record_total(image);
    if (total == 0)
        faults.push_back(idx + ": holds no joke record");
    if (std::size_t rest = image.index.size() % joke_files::joke_index_record_size)
        faults.push_back(idx + ": " + std::to_string(rest) + " bytes after the last whole record");
    for (std::int64_t n = 0; n < total; ++n) {
        StoredJoke joke = read_stored_joke(image, n);
        std::string rec = idx + ": record " + std::to_string(n + 1) + ": ";
        if (joke.outside) {
            faults.push_back(rec + "points outside " + std::string(data_name) + " (offset " +
                             std::to_string(joke.record.data_offset) + ", size " +
                             std::to_string(image.data.size()) + ")");
            continue;
        }
        if (joke.record.line_count <= 0)
            faults.push_back(rec + "has no lines (line count " + std::to_string(joke.record.line_count) + ")");
        if (joke.ended_early)
            faults.push_back(rec + std::string(data_name) + " ends after " + std::to_string(joke.lines.size()) +
                             " of its " + std::to_string(joke.record.line_count) + " lines");
        for (std::size_t i = 0; i < joke.broken_line.size(); ++i)
            if (joke.broken_line[i])
                faults.push_back(rec + "line " + std::to_string(i + 1) + " is longer than " +
                                 std::to_string(joke_files::joke_max_body) + " bytes");
    }
    return faults;
}

bool export_source(const DatabaseImage& image, std::string& out, std::string& error)
{
    out.clear();
    std::int64_t total = record_total(image);
    for (std::int64_t n = 0; n < total; ++n) {
        StoredJoke joke = read_stored_joke(image, n);
        std::string rec = "record " + std::to_string(n + 1) + ": ";
        if (joke.outside || joke.lines.empty()) {
            error = rec + "has no lines to export";
            return false;
        }
        for (std::size_t i = 0; i < joke.lines.size(); ++i) {
            if (is_separator_text(joke.lines[i]) || (i == 0 && joke.lines[i].empty())) {
                error = rec + "line " + std::to_string(i + 1) + " cannot be written as source";
                return false;
            }
            out += kit::platform::cp437_to_utf8(joke.lines[i]);
            out += '\n';
        }
        out += "%\n";
    }
    return true;
}

} // namespace jokes
