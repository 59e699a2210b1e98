// The door's background screens in data/screens: they are what tools/draw_screens.py draws; each
// clears the screen, draws its picture without scrolling, leaves blank every place the joke loop
// writes into and ends in the footers' colour, on the local screen (a DOS console) and on an
// xterm-like terminal alike; the RIP picture draws nothing where the door's text goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "door/joke_loop.hpp"
#include "door/kit/screen/local_screen.hpp"
#include "platform/cp437.hpp"
#include "door/kit/screen/screen_file.hpp"
#include "door/kit/session.hpp"
#include "door/kit/screen/status_line.hpp"
#include "support/pty_caller.hpp"
#include "support/vterm_screen.hpp"

namespace {

constexpr std::uint8_t footer_attr = 0x1F; // bright white on blue
constexpr int picture_rows = 23;           // rows 24 and 25 are the terminal's (or the status line's)

std::string screen_path(const char* name) { return std::string(SOURCE_DIR) + "/data/screens/" + name; }

std::string read_whole(const char* name)
{
    std::ifstream in(screen_path(name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes the kit sends of a screen file.
std::string as_sent(const char* name)
{
    auto bytes = kit::read_screen_file(screen_path(name));
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or("");
}

// A screen that reads AVATAR codes only when told so is told so for the .AVT file.
template <typename Screen>
void read_avatar_codes(Screen& s, bool on)
{
    if constexpr (requires { s.avatar = on; })
        s.avatar = on;
}

// A screen that already shows something in other colours, as after an earlier page.
kit::LocalScreen dirty_screen(int page)
{
    kit::LocalScreen s;
    kit::screen_init(s);
    kit::draw_status_line(s, kit::Session{}, page);
    for (int row = 0; row < kit::screen_rows; ++row)
        kit::screen_put_text(s, row + 1, 1, std::string(80, 'X'), 0x4E);
    kit::screen_feed(s, "\x1b[1;33;44m\x1b[12;40H");
    return s;
}

kit::LocalScreen shown_locally(const char* name, int page)
{
    kit::LocalScreen s = dirty_screen(page);
    // A plain caller is never sent a colour: its form feed clears in the terminal's own colour.
    if (std::string_view(name).ends_with(".ASC"))
        s.attr = 0x07;
    read_avatar_codes(s, std::string_view(name).ends_with(".AVT"));
    kit::screen_feed(s, as_sent(name));
    return s;
}

struct Area {
    int row, first, last; // 1-based, inclusive
};

// Where the joke loop writes: the title and the joke's lines from column 4 (a line may hold 77
// characters, so up to column 80), the prompts up to column 77, the footers where they are centred.
std::vector<Area> door_areas()
{
    std::vector<Area> a{{2, 4, 80}};
    for (int row = 4; row <= 17; ++row)
        a.push_back({row, 4, 80});
    a.push_back({19, 43, 77});
    int row = 21;
    for (std::string_view footer : {door::footer_line_1, door::footer_line_2}) {
        int first = (80 - static_cast<int>(footer.size())) / 2 + 1;
        a.push_back({row++, first, first + static_cast<int>(footer.size()) - 1});
    }
    return a;
}

bool in_door_area(int row, int col)
{
    for (const Area& a : door_areas())
        if (a.row == row && col >= a.first && col <= a.last)
            return true;
    return false;
}

// Every place blank: on black above the footers, on the footers' background on their rows.
template <typename CellAt>
void expect_places_clear(const std::string& what, CellAt cell_at, bool band)
{
    for (const Area& a : door_areas())
        for (int col = a.first; col <= a.last; ++col) {
            auto [ch, attr] = cell_at(a.row, col);
            ASSERT_EQ(ch, U' ') << what << ": row " << a.row << " column " << col;
            int want_bg = a.row >= 21 && band ? (footer_attr >> 4) & 7 : 0;
            ASSERT_EQ((attr >> 4) & 7, want_bg) << what << ": background at row " << a.row << " column " << col;
        }
}

std::pair<char32_t, std::uint8_t> model_cell(const kit::LocalScreen& s, int row, int col)
{
    const kit::Cell& c = kit::cell_at(s, row - 1, col - 1);
    return {kit::platform::cp437_to_unicode(c.ch), c.attr};
}

using testing_door::to_utf8;

TEST(ScreenFiles, AreWhatTheScriptDraws)
{
    if (std::system("python3 -c '' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    const std::string command = std::string("python3 ") + SOURCE_DIR + "/tools/draw_screens.py --check";
    EXPECT_EQ(std::system(command.c_str()), 0) << "data/screens differs from tools/draw_screens.py: run the script";
}

TEST(ScreenFiles, EveryFormLeavesTheDoorsPlacesClearOnTheLocalScreen)
{
    const struct {
        const char* name;
        bool band; // the footers' rows show the band's colour
    } forms[] = {{"ZANIBUS!.ANS", true}, {"ZANIBUS!.AVT", true}, {"ZANIBUS!.ASC", false}};
    for (int page : {0, kit::status_page_none})
        for (const auto& form : forms) {
            kit::LocalScreen s = dirty_screen(page);
            const std::string status_before =
                kit::screen_row_text(s, kit::status_row) + kit::screen_row_text(s, kit::status_row + 1);
            s = shown_locally(form.name, page);
            SCOPED_TRACE(std::string(form.name) + " page " + std::to_string(page) + "\n" + kit::screen_dump(s));
            expect_places_clear(form.name, [&](int r, int c) { return model_cell(s, r, c); }, form.band);
            // Nothing scrolled: the title bar is still on top; the status line is untouched.
            EXPECT_NE(kit::screen_row_text(s, 0).find("Zanibus Box"), std::string::npos);
            if (page != kit::status_page_none) {
                EXPECT_EQ(kit::screen_row_text(s, kit::status_row) + kit::screen_row_text(s, kit::status_row + 1),
                          status_before);
            }
            for (int row = 1; row <= 20; ++row)
                EXPECT_NE(kit::cell_at(s, row - 1, 0).ch, ' ') << "the spine at row " << row;
            EXPECT_EQ(s.parser.state, 0) << "no sequence left open";
            if (form.band) {
                EXPECT_EQ(s.attr, footer_attr) << "ends in the footers' colour";
            }
            for (int row = 0; row < picture_rows; ++row)
                for (int col = 0; col < kit::screen_columns; ++col)
                    ASSERT_EQ(kit::cell_at(s, row, col).attr & 0x80, 0) << "blink (an iCE colour) at row "
                                                                        << row + 1 << " column " << col + 1;
        }
}

TEST(ScreenFiles, AsciiFormEndsWhereThePlainTextFollows)
{
    // Without cursor moves the footers and the joke follow the picture: from row 21 on, the
    // rows the footers have on the other screens.
    kit::LocalScreen s = shown_locally("ZANIBUS!.ASC", 0);
    EXPECT_EQ(s.row, 20);
    EXPECT_EQ(s.col, 0);
}

TEST(ScreenFiles, AnsiAndAvatarLookTheSame)
{
    kit::LocalScreen ans = shown_locally("ZANIBUS!.ANS", 0), avt = shown_locally("ZANIBUS!.AVT", 0);
    for (int row = 0; row < kit::screen_rows; ++row)
        for (int col = 0; col < kit::screen_columns; ++col) {
            const kit::Cell& a = kit::cell_at(ans, row, col);
            const kit::Cell& v = kit::cell_at(avt, row, col);
            ASSERT_EQ(a.ch, v.ch) << "row " << row + 1 << " column " << col + 1;
            std::uint8_t mask = a.ch == ' ' ? 0x70 : 0xFF; // a blank shows only its background
            ASSERT_EQ(a.attr & mask, v.attr & mask) << "row " << row + 1 << " column " << col + 1;
        }
}

// An xterm-like terminal does not home the cursor on ESC[2J and defers the wrap after column 80:
// the picture must come out the same there as on the DOS console, on 25 rows and on 24.
TEST(ScreenFiles, AnsiLooksTheSameOnAnXtermLikeTerminal)
{
    kit::LocalScreen model = shown_locally("ZANIBUS!.ANS", kit::status_page_none);
    for (int rows : {25, 24}) {
        testing_door::EmulatedTerminal vt(true, rows, 80);
        std::string dirt;
        for (int row = 1; row <= rows; ++row)
            dirt += "\x1b[" + std::to_string(row) + ";1H\x1b[1;33;41m" + std::string(80, 'X');
        vt.feed(dirt + "\x1b[0;44m\x1b[12;40H");
        vt.feed(to_utf8(as_sent("ZANIBUS!.ANS")));
        SCOPED_TRACE("terminal of " + std::to_string(rows) + " rows");
        expect_places_clear("xterm-like", [&](int r, int c) { return std::pair{vt.char_at(r, c), vt.attr_at(r, c)}; },
                            true);
        for (int row = 1; row <= picture_rows; ++row)
            for (int col = 1; col <= 80; ++col) {
                auto [ch, attr] = model_cell(model, row, col);
                ASSERT_EQ(vt.char_at(row, col), ch) << "row " << row << " column " << col;
                std::uint8_t mask = ch == U' ' ? 0x70 : 0xFF;
                ASSERT_EQ(vt.attr_at(row, col) & mask, attr & mask) << "row " << row << " column " << col;
            }
        for (int row = picture_rows + 1; row <= rows; ++row)
            for (int col = 1; col <= 80; ++col)
                ASSERT_EQ(vt.char_at(row, col), U' ') << "cleared below the picture, row " << row;
    }
}

TEST(ScreenFiles, TheDoorsWritingLeavesThePictureWhole)
{
    for (const char* name : {"ZANIBUS!.ANS", "ZANIBUS!.AVT"}) {
        kit::LocalScreen s = shown_locally(name, 0);
        const kit::LocalScreen picture = s;
        // The widest page the door writes: a title and 14 lines of 77 characters, each with its
        // line feed, both prompts, the footers in the colour the file left.
        std::string page = "\x1b[2;4H\x1b[1;33;40m" + std::string(77, 'T') + "\n";
        for (int row = 4; row <= 17; ++row)
            page += "\x1b[" + std::to_string(row) + ";4H\x1b[36m" + std::string(77, 'j') + "\n";
        page += "\x1b[19;70H\x1b[33m[RETURN]\x1b[19;43HNoch einen = [RETURN], Ende = [ESC]";
        kit::screen_feed(s, "\x1b[0;1;37;44m");
        kit::screen_feed(s, page);
        int row = 21;
        for (std::string_view footer : {door::footer_line_1, door::footer_line_2}) {
            int col = (80 - static_cast<int>(footer.size())) / 2 + 1;
            kit::screen_feed(s, "\x1b[" + std::to_string(row++) + ";" + std::to_string(col) + "H");
            kit::screen_feed(s, footer);
        }
        for (int r = 1; r <= picture_rows; ++r)
            for (int c = 1; c <= 80; ++c) {
                if (in_door_area(r, c))
                    continue;
                const kit::Cell& now = kit::cell_at(s, r - 1, c - 1);
                const kit::Cell& was = kit::cell_at(picture, r - 1, c - 1);
                ASSERT_TRUE(now.ch == was.ch && now.attr == was.attr)
                    << name << ": picture cell (" << r << "," << c << ") overwritten\n" << kit::screen_dump(s);
            }
    }
}

// The real door with the bundled screens, for an ANSI caller on an xterm-like terminal: a joke
// of the widest lines there are fills the places and leaves every other cell of the picture as
// it was, on the first page and on the page after the pause.
TEST(ScreenFiles, TheDoorsPagesOnTheCallersTerminalKeepThePicture)
{
    testing_door::TempDir dir;
    dir.write("ZANIBUS!.CFG", "SerialDevice stdio\r\n");
    dir.write("DOOR.SYS", testing_door::door_sys("JOHN SMITH", 1, 38400, 45, "GR"));
    for (const char* name : {"ZANIBUS!.ANS", "ZANIBUS!.AVT", "ZANIBUS!.ASC", "ZANIBUS!.RIP"})
        dir.write(name, read_whole(name));
    std::vector<std::string> joke = {std::string(77, 'T')};
    for (int i = 1; i <= 16; ++i)
        joke.push_back(std::string(77, static_cast<char>('a' + i)));
    testing_door::write_jokes(dir, {joke});

    const kit::LocalScreen picture = shown_locally("ZANIBUS!.ANS", kit::status_page_none);
    auto expect_page = [&](const std::string& seen, char first_line) {
        testing_door::EmulatedTerminal vt(true, 25, 80);
        vt.feed(to_utf8(seen));
        for (int row = 1; row <= picture_rows; ++row)
            for (int col = 1; col <= 80; ++col) {
                if (in_door_area(row, col))
                    continue;
                auto [ch, attr] = model_cell(picture, row, col);
                ASSERT_EQ(vt.char_at(row, col), ch) << "row " << row << " column " << col;
                std::uint8_t mask = ch == U' ' ? 0x70 : 0xFF;
                ASSERT_EQ(vt.attr_at(row, col) & mask, attr & mask) << "row " << row << " column " << col;
            }
        EXPECT_EQ(vt.row_text(2).substr(3), std::string(77, 'T'));
        EXPECT_EQ(vt.row_text(4).substr(3), std::string(77, first_line));
    };

    testing_door::DoorProcess door;
    ASSERT_TRUE(door.start(ZANIBUSS_BIN, {dir.file("DOOR.SYS")}, dir.path));
    ASSERT_TRUE(door.tty.wait_for("[RETURN]", 5000)) << testing::PrintToString(door.tty.seen);
    door.tty.pump(100);
    expect_page(door.tty.seen, 'b');
    std::size_t mark = door.tty.seen.size();
    door.tty.send("\r");
    ASSERT_TRUE(door.tty.wait_for("Ende = [ESC]", 5000, mark));
    door.tty.pump(100);
    expect_page(door.tty.seen, 'p');
    door.tty.send("\x1b");
    ASSERT_TRUE(door.wait_exit(5000));
    EXPECT_EQ(door.exit_status, 27);
}

TEST(ScreenFiles, AnsiFileForm)
{
    std::string whole = read_whole("ZANIBUS!.ANS");
    std::string ans = as_sent("ZANIBUS!.ANS");
    EXPECT_EQ(ans.substr(0, 17), "\x1b[0;37;40m\x1b[2J\x1b[H")
        << "grey on black named, clear and home (xterm does not home)";
    for (std::size_t i = 0; i < ans.size(); ++i) {
        auto b = static_cast<unsigned char>(ans[i]);
        ASSERT_TRUE(b >= 0x20 || b == 0x1b) << "control byte " << int(b) << " at " << i;
    }
    EXPECT_EQ(ans.find('\n'), std::string::npos) << "no line break: the kit's page pause counts them";
    // Behind the picture: Ctrl-Z and a SAUCE record, which the kit never sends.
    ASSERT_EQ(whole.size(), ans.size() + 1 + 128);
    EXPECT_EQ(whole[ans.size()], '\x1a');
    std::string_view sauce = std::string_view(whole).substr(ans.size() + 1);
    EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
    auto u16 = [&](std::size_t at) { return static_cast<unsigned char>(sauce[at]) | static_cast<unsigned char>(sauce[at + 1]) << 8; };
    auto u32 = [&](std::size_t at) { return static_cast<std::size_t>(u16(at)) | static_cast<std::size_t>(u16(at + 2)) << 16; };
    EXPECT_EQ(u32(90), ans.size()) << "file size";
    EXPECT_EQ(sauce[94], 1) << "character data";
    EXPECT_EQ(sauce[95], 1) << "ANSI";
    EXPECT_EQ(u16(96), 80) << "width";
    EXPECT_EQ(u16(98), 25) << "lines";
    EXPECT_EQ(sauce[105] & 1, 0) << "no iCE colours";
}

TEST(ScreenFiles, AvatarFileForm)
{
    std::string avt = as_sent("ZANIBUS!.AVT");
    ASSERT_FALSE(avt.empty());
    EXPECT_EQ(avt.substr(0, 4), "\x16\x01\x07\x0c") << "grey on black, then ^L clears and homes";
    EXPECT_EQ(avt.find("\x16\x02"), std::string::npos) << "no blink (no iCE colours)";
    EXPECT_EQ(avt.find('\n'), std::string::npos);
    EXPECT_EQ(read_whole("ZANIBUS!.AVT").find('\x1a'), std::string::npos);
}

TEST(ScreenFiles, PlainTextForm)
{
    std::string asc = as_sent("ZANIBUS!.ASC");
    ASSERT_FALSE(asc.empty());
    EXPECT_EQ(asc[0], '\x0c') << "a form feed clears the caller's screen";
    std::size_t line_start = 1;
    int line_breaks = 0;
    for (std::size_t i = 1; i < asc.size(); ++i) {
        auto b = static_cast<unsigned char>(asc[i]);
        if (b == '\r') {
            ASSERT_LT(i + 1, asc.size());
            ASSERT_EQ(asc[i + 1], '\n') << "lines end in CR LF";
            EXPECT_LE(i - line_start, 79u) << "no line reaches the last column";
            line_start = i + 2;
            ++i;
            ++line_breaks;
            continue;
        }
        ASSERT_GE(b, 0x20) << "no control byte (and no colour) at " << i;
        ASSERT_NE(b, 0x7F);
    }
    EXPECT_EQ(line_start, asc.size()) << "ends with a line break";
    // The kit's page pause counts line breaks from 2: a caller of 23 lines or more gets none.
    EXPECT_LT(line_breaks + 2, 23);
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

struct Rect {
    int x0, y0, x1, y1; // pixels, inclusive
};

bool overlap(const Rect& a, const Rect& b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The pixels of a text cell on the 640 x 350 screen of 80 x 25 cells of 8 x 14.
Rect cells_rect(int row, int first, int last) { return {(first - 1) * 8, (row - 1) * 14, last * 8 - 1, row * 14 - 1}; }

TEST(ScreenFiles, RipscripForm)
{
    std::string rip = as_sent("ZANIBUS!.RIP");
    ASSERT_EQ(rip.substr(0, 5), "!|*|w") << "starts by resetting and clearing";
    std::size_t tail = rip.rfind("\r\n");
    ASSERT_NE(tail, std::string::npos);
    std::string body = rip.substr(0, tail + 2), ansi_tail = rip.substr(tail + 2);

    // Argument lengths of the commands the picture uses (-1: coordinates and then text).
    const std::vector<std::pair<char, int>> lengths = {
        {'*', 0}, {'w', 10}, {'=', 8}, {'W', 2}, {'S', 4}, {'B', 8}, {'c', 2}, {'L', 8},
        {'Y', 8}, {'@', -1},
    };
    // What the picture draws, to be kept off the door's places: bars with their fill style,
    // texts in the 8 x 8 font.
    struct Drawn {
        Rect r;
        int pattern, colour; // pattern -1 for text
    };
    std::vector<Drawn> drawn;
    int pattern = 1, fill_colour = 15;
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
        for (unsigned char c : line)
            ASSERT_TRUE(c >= 0x20 && c != 0x7F) << "no control byte in " << line;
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
            std::vector<int> v;
            for (std::size_t k = 0; k + 1 < args.size() && k < 8; k += 2)
                v.push_back(meganum(std::string_view(args).substr(k, 2)));
            if (c[0] == 'S') {
                pattern = v[0];
                fill_colour = v[1];
            }
            if (c[0] == 'B' || c[0] == 'L' || c[0] == '@') {
                int count = c[0] == '@' ? 2 : 4;
                for (int k = 0; k < count; ++k) {
                    ASSERT_GE(v[k], 0) << line;
                    ASSERT_LE(v[k], k % 2 == 0 ? 639 : 349) << line;
                }
            }
            if (c[0] == 'B')
                drawn.push_back({{v[0], v[1], v[2], v[3]}, pattern, fill_colour});
            if (c[0] == '@') {
                int n = static_cast<int>(args.size()) - 4;
                drawn.push_back({{v[0], v[1], v[0] + 8 * n - 1, v[1] + 7}, -1, 0});
            }
        }
    }
    for (char c : {'*', 'w', 'B', '@'})
        EXPECT_TRUE(seen.count(c)) << "uses " << c;
    EXPECT_NE(body.find("|w0000270O12"), std::string::npos) << "an 80 x 25 text window of 8 x 14 cells";
    EXPECT_NE(body.find("Zanibus Box"), std::string::npos) << "the board's name";

    // Nothing is drawn where the door's text goes; on the footers' rows only the band.
    for (const Area& a : door_areas()) {
        Rect place = cells_rect(a.row, a.first, a.last);
        for (const Drawn& d : drawn) {
            if (!overlap(place, d.r))
                continue;
            ASSERT_TRUE(a.row >= 21 && d.pattern == 1 && d.colour == ((footer_attr >> 4) & 7))
                << "drawn over the place on row " << a.row << ": " << d.r.x0 << "," << d.r.y0 << " to "
                << d.r.x1 << "," << d.r.y1;
        }
    }

    // After the picture the door's ANSI text goes on in the footers' colour.
    kit::LocalScreen s;
    kit::screen_init(s);
    kit::screen_feed(s, ansi_tail);
    EXPECT_EQ(s.attr, footer_attr);
}

} // namespace
