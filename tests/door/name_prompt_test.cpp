// The local name prompt: its box and texts on the local screen model, the field's key rules,
// and the screen under the box given back.
#include <gtest/gtest.h>

#include "door/kit/kit_state.hpp"
#include "door/kit/start/start.hpp"

namespace {

// Draws the prompt box into an in-memory screen filled with x, so that a change outside the box or
// a leftover after the restore is easy to see, then feeds keys one at a time to the field's rules
// without a screen. Box positions count from 1, as in save_region, while cell_at and
// screen_row_text count from 0; row_text does the subtraction.
std::string row_text(const kit::LocalScreen& s, int row, int col, std::size_t len)
{
    return kit::screen_row_text(s, row - 1).substr(static_cast<std::size_t>(col - 1), len);
}

TEST(NamePrompt, BoxTextsAndFieldOnTheModel)
{
    kit::Kit k;
    kit::screen_init(k.screen);
    k.session.program_name = "ZANIBUSS! V1.00";
    for (auto& c : k.screen.cells)
        c = kit::Cell{'x', 0x07};
    kit::SavedRegion under = kit::save_region(k.screen, 8, 10, 15, 70);
    kit::draw_name_prompt(k.screen, k.session.program_name, "Sysop");

    EXPECT_EQ(kit::cell_at(k.screen, 7, 9).attr, 0x19);   // top left corner, row 8 column 10
    EXPECT_EQ(kit::cell_at(k.screen, 14, 69).attr, 0x19); // bottom right, row 15 column 70
    EXPECT_NE(kit::cell_at(k.screen, 7, 9).ch, 'x');
    EXPECT_EQ(kit::cell_at(k.screen, 7, 8).ch, 'x');      // nothing outside the box
    EXPECT_EQ(kit::cell_at(k.screen, 15, 9).ch, 'x');
    std::string top = row_text(k.screen, 8, 10, 61);
    std::size_t title = top.find(" ZANIBUSS! V1.00 ");
    ASSERT_NE(title, std::string::npos);
    EXPECT_LE(title > 30 - 9 ? title - (30 - 9) : (30 - 9) - title, 1u); // centred in the border
    EXPECT_EQ(row_text(k.screen, 9, 12, 44), "This program has been started in local mode,");
    EXPECT_EQ(row_text(k.screen, 10, 12, 53), "independently of a BBS system. When operating in this");
    EXPECT_EQ(row_text(k.screen, 11, 12, 54), "mode, you may specify what name you should be known to");
    EXPECT_EQ(row_text(k.screen, 12, 12, 15), "the program by.");
    EXPECT_EQ(row_text(k.screen, 14, 12, 10), "Your name:");
    EXPECT_EQ(row_text(k.screen, 14, 23, 35), "Sysop" + std::string(30, '\xB1'));
    EXPECT_EQ(kit::cell_at(k.screen, 13, 22).attr, 0x19);

    kit::restore_region(k.screen, under);
    for (int r = 0; r < kit::screen_rows; ++r)
        EXPECT_EQ(kit::screen_row_text(k.screen, r), std::string(80, 'x')) << r;
}

TEST(NamePrompt, FieldKeyRules)
{
    struct Case { const char* what; std::string start; std::string keys; std::string want; bool accepted; };
    // In the ignored-keys case the result is SysopQ and not Q: an ignored key still ends the state
    // in which a printable key would replace the offered name.
    const Case cases[] = {
        {"Enter keeps the offered name", "Sysop", "\r", "Sysop", true},
        {"a first printable key starts anew", "Sysop", "Al\r", "Al", true},
        {"line feed accepts too", "Sysop", "Bo\n", "Bo", true},
        {"backspace first edits the name", "Sysop", "\x08" "X\r", "SysoX", true},
        {"backspace on an empty field", "", "\x08\x08" "a\r", "a", true},
        {"other keys are ignored", "Sysop", std::string("\x01\x1b\x7f", 3) + "Q\r", "SysopQ", true},
        {"no room past 35", "", std::string(40, 'z') + "\r", std::string(35, 'z'), true},
        {"no Enter, no answer", "Sysop", "Ann", "Ann", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string field = c.start;
        // The loop never changes first itself; name_prompt_key has to clear it, or Al would end as
        // l, the second letter replacing the first.
        bool first = true, accepted = false;
        for (char key : c.keys) {
            accepted = kit::name_prompt_key(field, first, static_cast<std::uint8_t>(key));
            if (accepted)
                break;
        }
        EXPECT_EQ(field, c.want);
        EXPECT_EQ(accepted, c.accepted);
    }
}

} // namespace
