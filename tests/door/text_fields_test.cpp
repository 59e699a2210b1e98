// Name case and the number rules shared by the configuration and drop-file readers.
#include <gtest/gtest.h>

#include "door/kit/config/text_fields.hpp"

namespace {

TEST(NameCase, RaisesAfterEachSeparator)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"JOHN SMITH", "John Smith"},
        {"john smith", "John Smith"},
        {"mary o'neil-jones", "Mary O'neil-Jones"},
        {"smith,john", "Smith,John"},
        {"j.r.r. tolkien", "J.R.R. Tolkien"},
        {"a\tb", "A\tB"},
        {"  lead", "  Lead"},
        {"", ""},
        {"9lives CAT", "9lives Cat"},
        {"\x8e" "LTER", "\x8e" "lter"}, // a CP437 letter is no separator and is left alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::name_case(c.in), c.out) << "input: " << c.in;
}

TEST(LeadingNumber, SkipsToFirstDigitAndKeepsLowBits)
{
    struct Case { const char* in; std::uint32_t value; };
    const Case cases[] = {
        {"2", 2},
        {"COM2", 2},
        {"Level 20", 20},
        {"-5", 5},          // no sign: the minus is skipped like any other text
        {"", 0},
        {"none", 0},
        {"12abc34", 12},
        {"4294967295", 4294967295u},
        {"4294967296", 0},  // 2^32 wraps
        {"4294967301", 5},
        {"000000000000000000000000000007", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::leading_number(c.in), c.value) << "input: " << c.in;
    EXPECT_EQ(static_cast<std::uint16_t>(kit::leading_number("65537")), 1);
}

TEST(LeadingNumber, CappedTellsLargeValuesFromWrappedOnes)
{
    EXPECT_EQ(kit::leading_number_capped("65535", 65535), 65535u);
    EXPECT_EQ(kit::leading_number_capped("65536", 65535), 65535u);
    EXPECT_EQ(kit::leading_number_capped("4294967296", 65535), 65535u); // wraps to 0 uncapped
    EXPECT_EQ(kit::leading_number_capped(std::string(300, '9'), 65535), 65535u);
    EXPECT_EQ(kit::leading_number_capped("node 12", 65535), 12u);
}

TEST(LeadingHexNumber, ReadsFromFirstHexDigit)
{
    EXPECT_EQ(kit::leading_hex_number("3F8"), 0x3F8);
    EXPECT_EQ(kit::leading_hex_number("  2f8h"), 0x2F8);
    EXPECT_EQ(kit::leading_hex_number("xyz"), 0);
    EXPECT_EQ(kit::leading_hex_number("12345"), 0x2345); // low 16 bits
}

TEST(Cut, KeepsAtMostN)
{
    EXPECT_EQ(kit::cut("abcdef", 3), "abc");
    EXPECT_EQ(kit::cut("ab", 3), "ab");
}

} // namespace
