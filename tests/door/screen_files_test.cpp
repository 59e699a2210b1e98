// The door's background screens in data/screens: each clears the screen, draws its frame without
// scrolling, leaves blank the places the door writes into and ends in the footers' colour.
// The ANSI and AVATAR forms must give the same picture on the local screen model.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "door/session/local_screen.hpp"
#include "door/session/session.hpp"

namespace {

constexpr std::uint8_t footer_attr = 0x1F;

std::string read_screen(const char* name)
{
    std::ifstream in(std::string(SOURCE_DIR) + "/data/screens/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A screen that already shows something in other colours, as after an earlier page.
kit::LocalScreen dirty_screen(int page)
{
    kit::LocalScreen s;
    kit::screen_init(s);
    kit::draw_status_line(s, kit::Session{}, page);
    for (int row = 0; row < s.output_rows; ++row)
        kit::screen_put_text(s, row + 1, 1, std::string(80, 'X'), 0x4E);
    kit::screen_feed(s, "\x1b[1;33;44m\x1b[12;40H");
    return s;
}

struct Area {
    int row, first, last; // 1-based, inclusive
};
// Where the door writes: title, joke lines, prompts, footers.
const std::vector<Area> door_areas = [] {
    std::vector<Area> a{{2, 4, 80}};
    for (int row = 4; row <= 17; ++row)
        a.push_back({row, 4, 80});
    a.push_back({19, 43, 77});
    a.push_back({21, 1, 80});
    a.push_back({22, 1, 80});
    return a;
}();

bool in_door_area(int row, int col)
{
    for (const Area& a : door_areas)
        if (a.row == row && col >= a.first && col <= a.last)
            return true;
    return false;
}

void check_frame(const kit::LocalScreen& s, const char* name)
{
    SCOPED_TRACE(std::string(name) + "\n" + kit::screen_dump(s));
    for (const Area& a : door_areas)
        for (int col = a.first; col <= a.last; ++col) {
            const kit::Cell& c = kit::cell_at(s, a.row - 1, col - 1);
            ASSERT_EQ(c.ch, ' ') << "row " << a.row << " column " << col;
            if (a.row < 21)
                ASSERT_EQ(c.attr & 0x70, 0) << "black behind the door's text at row " << a.row
                                            << " column " << col;
            else
                ASSERT_EQ(c.attr & 0x70, footer_attr & 0x70) << "band at row " << a.row;
        }
    // The frame: the title bar in place (nothing scrolled), the spine, the separators.
    std::string top = kit::screen_row_text(s, 0);
    EXPECT_NE(top.find("ZANIBUSS! V1.00"), std::string::npos);
    EXPECT_NE(top.find("Zanibus Box"), std::string::npos);
    for (int row = 1; row <= 20; ++row)
        EXPECT_NE(kit::cell_at(s, row - 1, 0).ch, ' ') << "spine at row " << row;
    EXPECT_EQ(kit::cell_at(s, 2, 10).ch, 0xC4);
    EXPECT_EQ(kit::cell_at(s, 17, 10).ch, 0xC4);
    EXPECT_EQ(s.attr, footer_attr) << "the file ends in the footers' colour";
    EXPECT_EQ(s.parser.state, 0) << "no sequence left open";
}

TEST(ScreenFiles, AnsiAndAvatarDrawTheFrameAndLeaveTheDoorsPlacesFree)
{
    for (int page : {0, kit::status_page_none}) {
        for (const char* name : {"ZANIBUS!.ANS", "ZANIBUS!.AVT"}) {
            kit::LocalScreen s = dirty_screen(page);
            s.avatar = std::string_view(name).ends_with(".AVT");
            std::string status_before = kit::screen_row_text(s, 23) + kit::screen_row_text(s, 24);
            kit::screen_feed(s, read_screen(name));
            check_frame(s, name);
            if (page != kit::status_page_none) {
                EXPECT_EQ(kit::screen_row_text(s, 23) + kit::screen_row_text(s, 24), status_before);
            }
        }
    }
}

TEST(ScreenFiles, AnsiAndAvatarLookTheSame)
{
    kit::LocalScreen ans = dirty_screen(0), avt = dirty_screen(0);
    avt.avatar = true;
    kit::screen_feed(ans, read_screen("ZANIBUS!.ANS"));
    kit::screen_feed(avt, read_screen("ZANIBUS!.AVT"));
    for (int row = 0; row < kit::screen_rows; ++row)
        for (int col = 0; col < kit::screen_columns; ++col) {
            const kit::Cell& a = kit::cell_at(ans, row, col);
            const kit::Cell& v = kit::cell_at(avt, row, col);
            ASSERT_EQ(a.ch, v.ch) << "row " << row + 1 << " column " << col + 1;
            std::uint8_t mask = a.ch == ' ' ? 0x70 : 0xFF; // a blank shows only its background
            ASSERT_EQ(a.attr & mask, v.attr & mask) << "row " << row + 1 << " column " << col + 1;
        }
}

TEST(ScreenFiles, TheDoorsWritingLeavesTheFrameWhole)
{
    kit::LocalScreen s = dirty_screen(0);
    kit::screen_feed(s, read_screen("ZANIBUS!.ANS"));
    const kit::LocalScreen frame = s;
    // The widest page the door writes: a title and 14 lines reaching column 80, both prompts,
    // footers of 79 characters.
    std::string page = "\x1b[2;4H\x1b[1;33;40m" + std::string(77, 'T');
    for (int row = 4; row <= 17; ++row)
        page += "\x1b[" + std::to_string(row) + ";4H\x1b[36m" + std::string(77, 'j');
    page += "\x1b[19;70H\x1b[33m[RETURN]\x1b[19;43HNoch einen = [RETURN], Ende = [ESC]";
    page += "\x1b[0;1;37;44m\x1b[21;1H" + std::string(79, 'f') + "\x1b[22;1H" + std::string(79, 'g');
    kit::screen_feed(s, page);
    for (int row = 1; row <= 23; ++row)
        for (int col = 1; col <= 80; ++col) {
            if (in_door_area(row, col))
                continue;
            const kit::Cell& now = kit::cell_at(s, row - 1, col - 1);
            const kit::Cell& was = kit::cell_at(frame, row - 1, col - 1);
            ASSERT_TRUE(now.ch == was.ch && now.attr == was.attr)
                << "frame cell (" << row << "," << col << ") overwritten\n" << kit::screen_dump(s);
        }
}

TEST(ScreenFiles, AnsiFileForm)
{
    std::string ans = read_screen("ZANIBUS!.ANS");
    EXPECT_EQ(ans.substr(0, 7), "\x1b[2J\x1b[H");
    EXPECT_EQ(ans.find('\x1a'), std::string::npos) << "no end-of-file mark";
    EXPECT_EQ(ans.find("SAUCE"), std::string::npos) << "no SAUCE record";
    std::string avt = read_screen("ZANIBUS!.AVT");
    EXPECT_EQ(avt[0], '\x0c');
    EXPECT_EQ(avt.find('\x1a'), std::string::npos);
}

TEST(ScreenFiles, PlainTextForm)
{
    std::string asc = read_screen("ZANIBUS!.ASC");
    ASSERT_FALSE(asc.empty());
    EXPECT_EQ(asc[0], '\x0c') << "a form feed clears the caller's screen";
    std::size_t line_start = 1;
    for (std::size_t i = 1; i < asc.size(); ++i) {
        auto b = static_cast<unsigned char>(asc[i]);
        if (b == '\r') {
            ASSERT_LT(i + 1, asc.size());
            ASSERT_EQ(asc[i + 1], '\n') << "lines end in CR LF";
            EXPECT_LE(i - line_start, 79u) << "no line reaches the last column";
            line_start = i + 2;
            ++i;
            continue;
        }
        ASSERT_TRUE(b >= 0x20 && b < 0x7F) << "plain ASCII only, byte " << i;
    }
    EXPECT_EQ(line_start, asc.size()) << "ends with a line break";
    EXPECT_NE(asc.find("ZANIBUSS! V1.00"), std::string::npos);
}

// Reads a MegaNum field (two base-36 digits).
int meganum(std::string_view s)
{
    auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'Z')
            return c - 'A' + 10;
        return -1000;
    };
    return digit(s[0]) * 36 + digit(s[1]);
}

TEST(ScreenFiles, RipscripForm)
{
    std::string rip = read_screen("ZANIBUS!.RIP");
    ASSERT_EQ(rip.substr(0, 5), "!|*\r\n") << "starts by resetting and clearing";
    std::size_t tail = rip.rfind("\r\n");
    ASSERT_NE(tail, std::string::npos);
    std::string body = rip.substr(0, tail + 2), ansi_tail = rip.substr(tail + 2);

    // Argument lengths of the commands the frame uses (-1: coordinates and then text).
    const std::vector<std::pair<char, int>> lengths = {
        {'*', 0}, {'w', 10}, {'=', 8}, {'W', 2}, {'S', 4}, {'B', 8}, {'c', 2}, {'L', 8},
        {'Y', 8}, {'@', -1},
    };
    std::set<char> seen;
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t end = body.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        std::string line = body.substr(pos, end - pos);
        pos = end + 2;
        ASSERT_GE(line.size(), 3u);
        ASSERT_EQ(line.substr(0, 2), "!|") << line;
        EXPECT_LE(line.size(), 79u) << line;
        // Commands after each unescaped '|'.
        std::vector<std::string> commands;
        std::string current;
        for (std::size_t i = 2; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                current += line[++i];
                continue;
            }
            if (line[i] == '|') {
                commands.push_back(current);
                current.clear();
                continue;
            }
            current += line[i];
        }
        commands.push_back(current);
        for (const std::string& c : commands) {
            ASSERT_FALSE(c.empty()) << line;
            auto it = std::find_if(lengths.begin(), lengths.end(),
                                   [&](const auto& l) { return l.first == c[0]; });
            ASSERT_NE(it, lengths.end()) << "unexpected command in " << line;
            seen.insert(c[0]);
            std::string args = c.substr(1);
            if (it->second >= 0)
                ASSERT_EQ(args.size(), static_cast<std::size_t>(it->second)) << line;
            else
                ASSERT_GT(args.size(), 4u) << line;
            if (c[0] == 'B' || c[0] == 'L' || c[0] == '@') {
                int count = c[0] == '@' ? 2 : 4;
                for (int k = 0; k < count; ++k) {
                    int v = meganum(std::string_view(args).substr(2 * k, 2));
                    ASSERT_GE(v, 0) << line;
                    ASSERT_LE(v, k % 2 == 0 ? 639 : 349) << line;
                }
            }
        }
    }
    for (char c : {'*', 'w', 'B', 'L', '@'})
        EXPECT_TRUE(seen.count(c)) << "uses " << c;
    EXPECT_NE(body.find("|w0000270O12"), std::string::npos) << "an 80 x 25 text window";
    EXPECT_NE(body.find("ZANIBUSS\\! V1.00"), std::string::npos) << "the title, '!' escaped";

    // After the frame the door's ANSI text goes on in the footers' colour.
    kit::LocalScreen s;
    kit::screen_init(s);
    kit::screen_feed(s, ansi_tail);
    EXPECT_EQ(s.attr, footer_attr);
}

} // namespace
