// The local screen with the status line below the caller's 25 rows (a console of 27 rows or
// more) against a caller's 25-row CP437 terminal, row by row, and the switch between the layouts.
#include <gtest/gtest.h>

#include "door/kit/kit_state.hpp"
#include "platform/cp437.hpp"
#include "support/vterm_screen.hpp"

namespace {

using testing_door::Decoding;
using testing_door::EmulatedTerminal;

// Art that uses rows 24 and 25, then text that scrolls the whole screen by two lines.
std::string art_and_scrolling()
{
    std::string bytes = "\x1b[2J\x1b[H\x1b[0;1;37;44m";
    bytes += "\x1b[24;1H\xc9\xcd\xcd Zeile 24 \xcd\xcd\xbb";
    bytes += "\x1b[25;1H\xc8\xcd\xcd Zeile 25 \xcd\xcd\xbc";
    bytes += "\x1b[0;36m\x1b[1;1H";
    for (int i = 1; i <= 26; ++i)
        bytes += "Text " + std::to_string(i) + " \xb0\xb1\xb2\r\n";
    bytes += "\x1b[33mEnde \x84\x94\x81";
    return bytes;
}

kit::LocalScreen tall_screen(const kit::Session& session)
{
    kit::LocalScreen s;
    kit::screen_init(s);
    kit::draw_status_line(s, session, 0);
    kit::place_status_line(s, session, 0, true);
    return s;
}

void expect_rows_equal(const kit::LocalScreen& s, const EmulatedTerminal& t, int first, int last)
{
    for (int row = first; row <= last; ++row)
        for (int col = 1; col <= kit::screen_columns; ++col) {
            const kit::Cell& cell = kit::cell_at(s, row - 1, col - 1);
            ASSERT_EQ(kit::platform::cp437_to_unicode(cell.ch), t.char_at(row, col))
                << "row " << row << " column " << col << "\n" << kit::screen_dump(s);
            ASSERT_EQ(cell.attr, t.attr_at(row, col)) << "row " << row << " column " << col;
        }
}

TEST(ConsoleLayout, TallConsoleShowsTheCallersScreenRowByRow)
{
    kit::Session session;
    session.user_name = "John Smith";
    kit::LocalScreen s = tall_screen(session);
    EmulatedTerminal caller(Decoding::cp437, kit::screen_rows, kit::screen_columns);
    const std::string bytes = art_and_scrolling();
    kit::screen_feed(s, bytes);
    caller.feed(bytes);

    EXPECT_EQ(s.output_rows, 25);
    EXPECT_EQ(kit::screen_shown_rows(s), 27);
    expect_rows_equal(s, caller, 1, 25);
    EXPECT_EQ(s.row + 1, caller.cursor_row());
    EXPECT_EQ(s.col + 1, caller.cursor_col());
    EXPECT_EQ(kit::screen_row_text(s, 25).substr(0, 9), " Caller: ");
}

TEST(ConsoleLayout, ShortConsoleKeepsTheStatusLineOverRows24And25)
{
    kit::Session session;
    kit::LocalScreen s;
    kit::screen_init(s);
    kit::draw_status_line(s, session, 0);
    kit::screen_feed(s, "\x1b[25;1HUnten");
    EXPECT_EQ(s.output_rows, 23);
    EXPECT_EQ(kit::screen_shown_rows(s), 25);
    EXPECT_EQ(s.row, 22); // the last row of the output area
    EXPECT_EQ(kit::screen_row_text(s, 23).substr(0, 9), " Caller: ");
}

TEST(ConsoleLayout, SwitchingMovesTheStatusLineAndKeepsTheCursorInside)
{
    kit::Session session;
    session.user_name = "John Smith";
    kit::LocalScreen s = tall_screen(session);
    kit::screen_feed(s, "\x1b[24;1HVierundzwanzig\x1b[25;1HFuenfundzwanzig");
    ASSERT_EQ(s.row, 24);

    // Fewer rows: the status line covers 24 and 25 again, the cursor comes up to row 23.
    kit::place_status_line(s, session, 0, false);
    EXPECT_FALSE(s.status_below);
    EXPECT_EQ(s.output_rows, 23);
    EXPECT_EQ(s.row, 22);
    EXPECT_EQ(kit::screen_row_text(s, 23).substr(0, 9), " Caller: ");
    EXPECT_EQ(kit::screen_shown_rows(s), 25);

    // Back to 27: rows 24 and 25 are blank (what was under the status line is not known), the
    // status line is below them, and output may use all 25 rows.
    kit::place_status_line(s, session, 0, true);
    EXPECT_EQ(s.output_rows, 25);
    EXPECT_EQ(kit::screen_row_text(s, 23), std::string(80, ' '));
    EXPECT_EQ(kit::screen_row_text(s, 24), std::string(80, ' '));
    EXPECT_EQ(kit::screen_row_text(s, 25).substr(0, 9), " Caller: ");

    // No status line: its two rows are blank, output keeps all 25.
    kit::draw_status_line(s, session, kit::status_page_none);
    EXPECT_EQ(s.output_rows, 25);
    EXPECT_EQ(kit::screen_row_text(s, 25), std::string(80, ' '));
    EXPECT_EQ(kit::screen_row_text(s, 26), std::string(80, ' '));
}

} // namespace
