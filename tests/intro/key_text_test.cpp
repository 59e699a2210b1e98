// Typed characters as the keyboard buffer holds them: CP437's upper half from the one CP437
// table, ASCII as itself, and '?' for what a key types but CP437 cannot hold as a typed character.
#include <gtest/gtest.h>

#include "intro/gfx/key_text.hpp"

namespace {

namespace d = intro::display;

TEST(TypedCharacter, UpperHalfFromTheTableEverythingElseAQuestionMark)
{
    struct Case {
        const char* what;
        char32_t typed;
        std::uint8_t want;
    };
    const Case cases[] = {
        {"ASCII letter", U'A', 'A'},
        {"ESC", 0x1B, 0x1B},
        {"the null character", 0, 0},
        {"DEL", 0x7F, 0x7F},
        {"a umlaut", U'\u00E4', 0x84},
        {"sharp s", U'\u00DF', 0xE1},
        {"e acute", U'\u00E9', 0x82},
        {"first of the upper half", U'\u00C7', 0x80},
        {"no-break space, last of the upper half", U'\u00A0', 0xFF},
        {"light shade", U'\u2591', 0xB0},
        {"euro sign", U'\u20AC', '?'},
        {"superscript three", U'\u00B3', '?'},
        // CP437 shows these glyphs for control codes; typed, they are no control code.
        {"section sign", U'\u00A7', '?'},
        {"pilcrow", U'\u00B6', '?'},
        {"heart suit", U'\u2665', '?'},
        {"house", U'\u2302', '?'},
        // A look-alike is not the character the key typed.
        {"Greek beta", U'\u03B2', '?'},
        {"beyond the BMP", U'\U0001F600', '?'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d::typed_character(c.typed), c.want) << c.what;
}

} // namespace
