// The fortune-format reader: UTF-8 decoding, the mapping to CP437, tab expansion and wrapping.
#include "tools/zanibus_jokes/joke_source.hpp"

#include <array>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "joke_files/joke_database.hpp"
#include "platform/cp437.hpp"

namespace jokes {

namespace {

constexpr std::size_t tab_width = 8;
constexpr std::size_t max_joke_lines = 32767; // line_count is a signed 16-bit number
// Below 0x20 CP437 puts pictures on the PC screen, but a caller's terminal takes those bytes as
// control codes. Only the two that are ordinary text, and that no terminal acts on, may pass.
constexpr std::uint8_t pilcrow = 0x14;
constexpr std::uint8_t section_sign = 0x15;

// Characters that CP437 lacks but that have a plain form everybody reads the same way.
struct PlainForm {
    char32_t code_point;
    const char* text;
};
constexpr std::array<PlainForm, 26> plain_forms = {{
    {0x00A0, " "},    // no-break space (CP437's 0xFF shows as a blank but is no blank to a terminal)
    {0x2007, " "},    // figure space
    {0x2009, " "},    // thin space
    {0x202F, " "},    // narrow no-break space
    {0x00AD, ""},     // soft hyphen
    {0x200B, ""},     // zero-width space
    {0xFEFF, ""},     // byte-order mark
    {0x2018, "'"},    // left single quote
    {0x2019, "'"},    // right single quote, apostrophe
    {0x201A, "'"},    // single low quote
    {0x201B, "'"},    // single high reversed quote
    {0x2039, "<"},    // single guillemets
    {0x203A, ">"},
    {0x201C, "\""},   // left double quote
    {0x201D, "\""},   // right double quote
    {0x201E, "\""},   // double low quote
    {0x201F, "\""},   // double high reversed quote
    {0x2010, "-"},    // hyphen
    {0x2011, "-"},    // non-breaking hyphen
    {0x2012, "-"},    // figure dash
    {0x2013, "-"},    // en dash
    {0x2014, "-"},    // em dash
    {0x2015, "-"},    // horizontal bar
    {0x2026, "..."},  // ellipsis
    {0x00A9, "(c)"},  // copyright sign
    {0x2122, "(TM)"}, // trade mark sign
}};

const char* plain_form(char32_t cp)
{
    for (const PlainForm& p : plain_forms)
        if (p.code_point == cp)
            return p.text;
    return nullptr;
}

// What a character becomes: its plain form, else its CP437 byte (nullopt when it has none).
struct Mapping {
    const char* plain = nullptr;
    std::optional<std::uint8_t> byte;
};

Mapping map_character(char32_t cp)
{
    // German text is mostly Latin-1: those answers are looked up once.
    static const std::array<Mapping, 256> latin1 = [] {
        std::array<Mapping, 256> table;
        for (char32_t c = 0; c < 256; ++c)
            table[c] = {plain_form(c), kit::platform::unicode_to_cp437(c)};
        return table;
    }();
    if (cp < 256)
        return latin1[cp];
    return {plain_form(cp), kit::platform::unicode_to_cp437(cp)};
}

// Decodes one UTF-8 sequence at text[pos]; advances pos. nullopt for a malformed sequence
// (pos then moves past its first byte).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos)
{
    unsigned char b = static_cast<unsigned char>(text[pos++]);
    if (b < 0x80)
        return b;
    int extra;
    char32_t cp;
    char32_t least;
    if ((b & 0xE0) == 0xC0) {
        extra = 1, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, cp = b & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    std::size_t start = pos;
    for (int i = 0; i < extra; ++i) {
        if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) {
            pos = start;
            return std::nullopt;
        }
        cp = cp << 6 | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        pos = start;
        return std::nullopt;
    }
    return cp;
}

std::string describe(char32_t cp)
{
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    std::string out = std::string("character ") + code;
    if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) {
        out += " '";
        kit::platform::append_utf8(out, cp);
        out += "'";
    }
    return out;
}

std::string where(std::string_view file, int line, int column)
{
    return std::string(file) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// Bytes of the source that stand for themselves in CP437 and need no look at all.
constexpr std::array<bool, 256> plain_ascii = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x7F; ++c)
        table[c] = c != '`';
    return table;
}();

bool is_plain_ascii(unsigned char c)
{
    return plain_ascii[c];
}

#if !defined(__SSE2__)
// A high bit for each of the eight bytes of x (in memory order, from the lowest) that is not
// plain ASCII: 0x80 and above, below 0x20 (0x60 added to a byte below 0x80 carries into its high
// bit exactly when it is 0x20 or more), 0x7F, "`". A carry from a byte of 0x80 or above may spoil
// the bytes after it, never those before, and only the first byte that is not plain counts.
std::uint64_t not_plain_bytes(std::uint64_t x)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Fu;
    auto zero = [](std::uint64_t v) { return ~(((v & lows) + lows) | v) & highs; }; // exact per byte
    return (x & highs) | (~(x + 0x60 * ones) & highs) | zero(x ^ 0x7F * ones) | zero(x ^ '`' * ones);
}

#endif

// Bytes looked at together.
#if defined(__SSE2__)
constexpr std::size_t word_size = 16;
#else
constexpr std::size_t word_size = 8;
#endif

// How many of the first word_size bytes of `at` are plain before one that is not (word_size: all
// of them).
std::size_t plain_of_word(const char* at)
{
#if defined(__SSE2__)
    // As signed bytes, everything from 0x80 up is below 0x20 too.
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i bad = _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F)),
                                                  _mm_cmpeq_epi8(x, _mm_set1_epi8('`'))));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(bad));
    return mask == 0 ? word_size : static_cast<std::size_t>(__builtin_ctz(mask));
#else
    if constexpr (std::endian::native != std::endian::little) {
        std::size_t n = 0;
        while (n < 8 && is_plain_ascii(static_cast<unsigned char>(at[n])))
            ++n;
        return n;
    }
    std::uint64_t x;
    std::memcpy(&x, at, 8);
    const std::uint64_t bad = not_plain_bytes(x);
    return bad == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(bad)) / 8;
#endif
}

// The CP437 byte of each two-byte sequence of Latin-1 (U+0080..U+00FF, most of German text
// beyond ASCII) that passes as it is; 0 where the full check has to decide.
const std::array<std::uint8_t, 128>& latin1_passing()
{
    static const std::array<std::uint8_t, 128> table = [] {
        std::array<std::uint8_t, 128> t{};
        for (char32_t cp = 0x80; cp < 0x100; ++cp) {
            const Mapping m = map_character(cp);
            if (!m.plain && m.byte && *m.byte >= 0x20 && *m.byte != 0x7F && *m.byte != '`' &&
                *m.byte != joke_files::joke_unstorable_byte)
                t[cp - 0x80] = *m.byte;
        }
        return t;
    }();
    return table;
}

// The common case: printable ASCII, copied as it is, and Latin-1 letters that pass as their
// CP437 bytes, one byte out for each character. Copies from text[pos] into `dest` (room bytes,
// and word_size of slack: a word is stored whole, then counted) until a character needs more of a
// look or the room is full; advances pos; the bytes written.
std::size_t copy_passing(std::string_view text, std::size_t& pos, char* dest, std::size_t room,
                         const std::array<std::uint8_t, 128>& latin1)
{
    std::size_t n = 0;
    while (n < room && pos < text.size()) {
        if (pos + word_size <= text.size() && n + word_size <= room) {
            std::memcpy(dest + n, text.data() + pos, word_size);
            const std::size_t plain = plain_of_word(text.data() + pos);
            n += plain;
            pos += plain;
            if (plain == word_size)
                continue;
        } else if (is_plain_ascii(static_cast<unsigned char>(text[pos]))) {
            dest[n++] = text[pos++];
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[pos]);
        if ((lead != 0xC2 && lead != 0xC3) || pos + 1 >= text.size() ||
            (static_cast<unsigned char>(text[pos + 1]) & 0xC0) != 0x80)
            break;
        const unsigned cp = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(text[pos + 1]) & 0x3Fu);
        const std::uint8_t byte = latin1[cp - 0x80];
        if (!byte)
            break;
        dest[n++] = static_cast<char>(byte);
        pos += 2;
    }
    return n;
}

// Lines up to this long are converted in place in the output; longer ones a piece at a time, so
// that a long line of characters that need a look costs no more than a short one each.
constexpr std::size_t direct_max = 4096;

// Appends one source line (no line end) to `out` in CP437, tabs expanded and trailing blanks
// dropped. Characters that cannot be stored are reported in diag (or become "?").
void convert_line(std::string_view file, int line_number, std::string_view text, bool replace,
                  std::string& out, Diagnostics& diag)
{
    const std::size_t start = out.size();
    const std::array<std::uint8_t, 128>& latin1 = latin1_passing();
    bool warned_backquote = false;
    int column = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The common case: printable ASCII, copied as it is, and Latin-1 letters that pass as
        // their CP437 bytes, one byte out for each character, a buffer's worth at a time.
        std::size_t taken = 0;
        if (text.size() - pos <= direct_max) {
            // Written in place: room for the rest of the line, one byte a character at most here.
            const std::size_t at = out.size();
            out.resize(at + (text.size() - pos) + word_size);
            taken = copy_passing(text, pos, out.data() + at, text.size() - pos, latin1);
            out.resize(at + taken);
        } else {
            for (;;) {
                char piece[256 + word_size];
                const std::size_t n = copy_passing(text, pos, piece, 256, latin1);
                out.append(piece, n);
                taken += n;
                if (n < 256)
                    break;
            }
        }
        column += static_cast<int>(taken);
        if (taken > 0)
            continue;
        ++column;
        auto cp = next_code_point(text, pos);
        if (!cp) {
            diag.errors.push_back(where(file, line_number, column) +
                                  "invalid UTF-8 (is the file in another character set?)");
            break;
        }
        if (*cp == '\t') {
            out.append(tab_width - (out.size() - start) % tab_width, ' ');
            continue;
        }
        Mapping mapping = map_character(*cp);
        if (mapping.plain) {
            out += mapping.plain;
            continue;
        }
        std::string problem;
        std::optional<std::uint8_t> byte = mapping.byte;
        if (*cp < 0x20 || *cp == 0x7F)
            problem = "control " + describe(*cp) + " cannot be shown";
        else if (!byte)
            problem = describe(*cp) + " has no CP437 form";
        else if ((*byte < 0x20 && *byte != pilcrow && *byte != section_sign) || *byte == 0x7F)
            problem = describe(*cp) + " would reach the caller as a control code";
        else if (*byte == joke_files::joke_unstorable_byte)
            problem = describe(*cp) + " is the one CP437 byte the joke file cannot store";
        if (!problem.empty()) {
            if (replace)
                out += '?';
            else
                diag.errors.push_back(where(file, line_number, column) + problem +
                                      " (--replace writes \"?\" instead)");
            continue;
        }
        if (*byte == '`' && !warned_backquote) {
            diag.warnings.push_back(where(file, line_number, column) +
                                    "warning: the door takes \"`\" as the start of a colour code");
            warned_backquote = true;
        }
        out += static_cast<char>(*byte);
    }
    std::size_t end = out.size();
    while (end > start && out[end - 1] == ' ')
        --end;
    out.resize(end);
}

bool is_separator(std::string_view line)
{
    if (line.empty() || line[0] != '%')
        return false;
    return line.find_first_not_of(" \t\r", 1) == std::string_view::npos;
}

void finish_joke(std::string_view file, PendingJoke& pending, const SourceOptions& options,
                 const std::string& numbered_title_text, std::size_t& count, const JokeSink& take,
                 Diagnostics& diag)
{
    std::size_t first = 0, last = pending.starts.size();
    while (first < last && pending.lengths[first] == 0)
        ++first;
    while (last > first && pending.lengths[last - 1] == 0)
        --last;
    if (first == last) {
        pending.clear();
        return;
    }
    Joke joke;
    joke.file = file;
    joke.source_line = pending.line_numbers[first];
    std::size_t text_start = first;
    std::size_t title_length;
    // One allocation per joke: the body's size is known before it is put together (a wrapped
    // text grows past it once).
    const std::size_t text_bytes = pending.starts[last - 1] + pending.lengths[last - 1] + 1 - pending.starts[first];
    if (options.numbered_titles) {
        char number[24] = " ";
        char* const end = std::to_chars(number + 1, number + sizeof number - 1, count + 1).ptr;
        *end = '\n';
        const auto digits = static_cast<std::size_t>(end + 1 - number);
        joke.body.reserve(numbered_title_text.size() + digits + text_bytes);
        joke.body = numbered_title_text;
        joke.body.append(number, digits);
        title_length = joke.body.size() - 1;
    } else {
        title_length = pending.lengths[first];
        joke.body.reserve(text_bytes);
        joke.body.assign(pending.buffer, pending.starts[first], title_length + 1);
        text_start = first + 1;
    }
    if (title_length > joke_files::joke_screen_width)
        diag.errors.push_back(where(file, joke.source_line, 1) + "title is longer than " +
                              std::to_string(joke_files::joke_screen_width) + " columns");
    std::size_t lines = 1;
    if (text_start < last && !pending.has_long_line) {
        std::size_t from = pending.starts[text_start];
        joke.body.append(pending.buffer, from, pending.starts[last - 1] + pending.lengths[last - 1] + 1 - from);
        lines += last - text_start;
    } else {
        for (std::size_t i = text_start; i < last; ++i) {
            std::string_view line(pending.buffer.data() + pending.starts[i], pending.lengths[i]);
            for (const std::string& piece : wrap_line(line, joke_files::joke_screen_width)) {
                joke.body += piece;
                joke.body += '\n';
                ++lines;
            }
        }
    }
    if (lines > max_joke_lines)
        diag.errors.push_back(where(file, joke.source_line, 1) + "joke has more than " +
                              std::to_string(max_joke_lines) + " lines");
    joke.line_count = static_cast<int>(std::min(lines, max_joke_lines + 1));
    ++count;
    take(std::move(joke));
    pending.clear();
}

} // namespace

std::vector<std::string> wrap_line(std::string_view line, std::size_t width)
{
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (line.size() - pos > width) {
        std::size_t cut = std::string_view::npos;
        for (std::size_t i = pos + width; i > pos; --i) {
            if (line[i] != ' ')
                continue;
            std::size_t content = line.find_last_not_of(' ', i - 1);
            if (content != std::string_view::npos && content >= pos) {
                cut = i;
                break;
            }
        }
        std::size_t next;
        if (cut == std::string_view::npos) {
            cut = pos + width;
            next = cut;
        } else {
            next = line.find_first_not_of(' ', cut);
            if (next == std::string_view::npos)
                next = line.size();
            cut = line.find_last_not_of(' ', cut - 1) + 1;
        }
        pieces.emplace_back(line.substr(pos, cut - pos));
        pos = next;
    }
    if (pos < line.size() || pieces.empty())
        pieces.emplace_back(line.substr(pos));
    // A cut through a row of blanks leaves a piece with blanks at its end, or nothing else.
    for (std::size_t i = 0; i < pieces.size();) {
        std::size_t end = pieces[i].find_last_not_of(' ');
        pieces[i].resize(end == std::string::npos ? 0 : end + 1);
        if (pieces[i].empty() && pieces.size() > 1)
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // The first piece too: "% " before a long text is no separator, but "%" alone would be one.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (is_separator(pieces[i]))
            pieces[i].insert(0, " ");
    return pieces;
}

bool read_joke_source(std::string_view file_name, std::string_view text, const SourceOptions& options,
                      std::vector<Joke>& jokes, Diagnostics& diag)
{
    std::size_t count = jokes.size();
    return read_joke_source(file_name, text, options, count, [&](Joke&& joke) { jokes.push_back(std::move(joke)); },
                            diag);
}

bool read_joke_source(std::string_view file_name, std::string_view text, const SourceOptions& options,
                      std::size_t& count, const JokeSink& take, Diagnostics& diag)
{
    SourceStream stream(file_name, options, count, take, diag);
    feed_source(stream, text);
    return finish_source(stream);
}

SourceStream::SourceStream(std::string_view file, const SourceOptions& opts, std::size_t& jokes_so_far,
                           const JokeSink& sink, Diagnostics& messages)
    : file_name(file), options(opts), count(jokes_so_far), take(sink), diag(messages),
      errors_before(messages.errors.size())
{
    if (options.numbered_titles) {
        Diagnostics title_diag;
        convert_line("--numbered-titles", 1, options.title_text, options.replace, numbered_title_text,
                     title_diag);
        title_diag.warnings.clear();
        for (std::string& e : title_diag.errors)
            diag.errors.push_back(std::move(e));
        title_failed = diag.errors.size() != errors_before;
    }
}

namespace {

void take_line(SourceStream& s, std::string_view line)
{
    ++s.line_number;
    if (s.line_number == 1 && line.starts_with("\xEF\xBB\xBF"))
        line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    PendingJoke& pending = s.pending;
    if (is_separator(line)) {
        finish_joke(s.file_name, pending, s.options, s.numbered_title_text, s.count, s.take, s.diag);
        return;
    }
    std::size_t start = pending.buffer.size();
    convert_line(s.file_name, s.line_number, line, s.options.replace, pending.buffer, s.diag);
    std::size_t length = pending.buffer.size() - start;
    if (length == 1 && pending.buffer[start] == '%') { // "%" and invisible characters
        pending.buffer.resize(start);
        finish_joke(s.file_name, pending, s.options, s.numbered_title_text, s.count, s.take, s.diag);
        return;
    }
    pending.buffer += '\n';
    pending.starts.push_back(start);
    pending.lengths.push_back(length);
    pending.line_numbers.push_back(s.line_number);
    if (length > joke_files::joke_screen_width)
        pending.has_long_line = true;
}

} // namespace

void feed_source(SourceStream& s, std::string_view piece)
{
    if (s.title_failed)
        return;
    // A line broken off by the last piece is finished by this one.
    if (!s.partial_line.empty()) {
        const char* lf = static_cast<const char*>(std::memchr(piece.data(), '\n', piece.size()));
        if (!lf) {
            s.partial_line.append(piece);
            return;
        }
        const auto head = static_cast<std::size_t>(lf - piece.data());
        s.partial_line.append(piece.substr(0, head));
        take_line(s, s.partial_line);
        s.partial_line.clear();
        piece.remove_prefix(head + 1);
    }
    std::size_t pos = 0;
    while (pos < piece.size()) {
        const char* lf = static_cast<const char*>(std::memchr(piece.data() + pos, '\n', piece.size() - pos));
        if (!lf) {
            s.partial_line.assign(piece.substr(pos));
            return;
        }
        const auto end = static_cast<std::size_t>(lf - piece.data());
        take_line(s, piece.substr(pos, end - pos));
        pos = end + 1;
    }
}

bool finish_source(SourceStream& s)
{
    if (s.title_failed)
        return false;
    if (!s.partial_line.empty()) {
        take_line(s, s.partial_line);
        s.partial_line.clear();
    }
    finish_joke(s.file_name, s.pending, s.options, s.numbered_title_text, s.count, s.take, s.diag);
    return s.diag.errors.size() == s.errors_before;
}

std::vector<std::string_view> joke_lines(const Joke& joke)
{
    std::vector<std::string_view> lines;
    std::string_view body = joke.body;
    while (!body.empty()) {
        std::size_t lf = body.find('\n');
        lines.push_back(body.substr(0, lf));
        body.remove_prefix(lf == std::string_view::npos ? body.size() : lf + 1);
    }
    return lines;
}

} // namespace jokes

