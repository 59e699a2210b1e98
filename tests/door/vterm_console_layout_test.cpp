// The local screen against a caller's 25-row CP437 terminal, row by row, and what consoles of
// each size show of it: the caller's 25 rows and the status line below them, or the caller's
// rows 1 to 23 with the status line in place of 24 and 25.
#include <gtest/gtest.h>

#include "door/kit/kit_state.hpp"
#include "door/kit/screen/status_line.hpp"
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

kit::LocalScreen screen_with_status_line(const kit::Session& session)
{
    kit::LocalScreen s;
    kit::screen_init(s);
    kit::draw_status_line(s, session, 0);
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

// The model is the caller's 25 rows whatever the console: art on rows 24 and 25 and a scroll of
// the whole screen stand where the caller's terminal has them.
TEST(ConsoleLayout, TheModelIsTheCallersScreenRowByRow)
{
    kit::Session session;
    session.user_name = "John Smith";
    kit::LocalScreen s = screen_with_status_line(session);
    EmulatedTerminal caller(Decoding::cp437, kit::screen_rows, kit::screen_columns);
    const std::string bytes = art_and_scrolling();
    kit::screen_feed(s, bytes);
    caller.feed(bytes);

    expect_rows_equal(s, caller, 1, 25);
    EXPECT_EQ(s.row + 1, caller.cursor_row());
    EXPECT_EQ(s.col + 1, caller.cursor_col());
    EXPECT_EQ(kit::screen_row_text(s, kit::status_row).substr(0, 19), " Caller: John Smith");
}

struct LayoutCase {
    int console_rows;
    int page;
    int cursor_row;  // 1-based, where the caller's output left it
    bool chat;       // the system operator chats
    int rows;        // the caller's rows drawn from the top
    int footer_rows; // the status line's rows drawn below them
};

// What each console shows of the model: all of it from 27 rows, the caller's rows 1 to 23 and the
// status line below 27 wherever the cursor stands, all 25 of the caller's rows without a status
// line or on a short console during a chat, whose lines run at the bottom.
TEST(ConsoleLayout, WhatEachConsoleShows)
{
    const LayoutCase cases[] = {
        {27, 0, 10, false, 25, 2}, {40, 1, 10, false, 25, 2}, {26, 0, 10, false, 23, 2},
        {25, 2, 23, false, 23, 2}, {20, 0, 10, false, 23, 2}, {25, 0, 25, false, 23, 2},
        {27, kit::status_page_none, 10, false, 25, 0}, {25, kit::status_page_none, 10, false, 25, 0},
        {27, 0, 25, true, 25, 2}, {25, 0, 25, true, 25, 0}, {26, 1, 10, true, 25, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.console_rows) + " rows, page " + std::to_string(c.page) +
                     ", cursor on row " + std::to_string(c.cursor_row) + (c.chat ? ", chat" : ""));
        kit::LocalScreen s;
        kit::screen_init(s);
        kit::draw_status_line(s, kit::Session{}, c.page);
        kit::screen_feed(s, "\x1b[25;1HUnten\x1b[" + std::to_string(c.cursor_row) + ";1H");
        const kit::platform::ConsoleView view = kit::screen_console_view(s, c.console_rows, c.chat);
        EXPECT_EQ(view.rows, c.rows);
        EXPECT_EQ(view.footer_rows, c.footer_rows);
        if (c.footer_rows > 0) {
            EXPECT_EQ(view.footer_first, kit::status_row);
        }
        EXPECT_EQ(view.cells.size(), s.cells.size());
        EXPECT_EQ(view.cursor_row, c.cursor_row - 1);
        EXPECT_EQ(kit::screen_row_text(s, 24).substr(0, 5), "Unten");
    }
}

} // namespace
