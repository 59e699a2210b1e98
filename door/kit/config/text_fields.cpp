// Name case, the configuration rule for numbers, and the trimming helpers.
#include "door/kit/config/text_fields.hpp"

namespace kit {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A decimal run read once: its low 32 bits, and the value capped at 2^32 - 1 so a cap can be
// told apart from wrapped digits.
struct DecimalRun {
    std::uint32_t low_bits = 0;
    std::uint64_t capped = 0;
};

DecimalRun read_decimal_run(std::string_view text)
{
    DecimalRun run;
    std::size_t i = 0;
    while (i < text.size() && !is_digit(text[i]))
        ++i;
    constexpr std::uint64_t ceiling = 0xFFFFFFFFull;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        unsigned d = static_cast<unsigned>(text[i] - '0');
        run.low_bits = run.low_bits * 10u + d; // unsigned: wraps modulo 2^32
        if (run.capped <= ceiling)
            run.capped = run.capped * 10u + d; // stays below 2^40, no overflow
    }
    return run;
}

} // namespace

std::string name_case(std::string_view text)
{
    std::string out(text);
    bool raise = true; // the first character, and one after a separator
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (raise && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        raise = c == ' ' || c == '\t' || c == ',' || c == '-' || c == '.';
    }
    return out;
}

std::uint32_t leading_number(std::string_view text) { return read_decimal_run(text).low_bits; }

std::uint32_t leading_number_capped(std::string_view text, std::uint32_t max)
{
    DecimalRun run = read_decimal_run(text);
    return run.capped > max ? max : static_cast<std::uint32_t>(run.capped);
}

std::uint16_t leading_hex_number(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && hex_value(text[i]) < 0)
        ++i;
    std::uint16_t value = 0;
    for (; i < text.size() && hex_value(text[i]) >= 0; ++i)
        value = static_cast<std::uint16_t>(value * 16u + static_cast<unsigned>(hex_value(text[i])));
    return value;
}

std::string cut(std::string text, std::size_t n)
{
    if (text.size() > n)
        text.resize(n);
    return text;
}

std::string_view trim_blanks_right(std::string_view text)
{
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view skip_blanks(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string upper_ascii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool skip_byte_order_mark(std::FILE* stream)
{
    const long start = std::ftell(stream);
    if (start < 0)
        return false;
    char head[3];
    if (std::fread(head, 1, sizeof head, stream) == sizeof head &&
        std::string_view(head, sizeof head) == utf8_bom)
        return true;
    std::clearerr(stream);
    std::fseek(stream, start, SEEK_SET);
    return false;
}

} // namespace kit
