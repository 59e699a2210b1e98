// The local screen's ANSI rendering against libvterm, an independent terminal emulator: the same
// bytes must give the same characters, colours and cursor. Sequences where a DOS console and a
// VT100 differ on purpose (ESC[2J homing, the pending wrap after column 80) are left out.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "door/kit/screen/local_screen.hpp"
#include "platform/cp437.hpp"
#include "door/kit/screen/screen_file.hpp"
#include "door/kit/session.hpp"
#include "door/kit/screen/status_line.hpp"
#include "support/vterm_screen.hpp"

namespace {

// libvterm with 25 x 80 cells, UTF-8 input and bold shown bright, as a BBS terminal does.
struct Vt {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    Vt()
    {
        vt = vterm_new(kit::screen_rows, kit::screen_columns);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        state = vterm_obtain_state(vt);
        vterm_state_set_bold_highbright(state, 1);
    }
    ~Vt() { vterm_free(vt); }
    Vt(const Vt&) = delete;
    Vt& operator=(const Vt&) = delete;
};

using testing_door::to_utf8;

int pc_colour(const VTermColor& c, bool is_fg, bool bold)
{
    constexpr int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (is_fg && VTERM_COLOR_IS_DEFAULT_FG(&c))
        return bold ? 15 : 7;
    if (!is_fg && VTERM_COLOR_IS_DEFAULT_BG(&c))
        return 0;
    if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 15)
        return -1;
    int i = c.indexed.idx;
    return pc_of_ansi[i & 7] | (i & 8);
}

// vterm_bytes, when given, is what libvterm is fed instead (it knows the save and restore of the
// DOS console, ESC[s and ESC[u, only as ESC 7 and ESC 8).
void compare(std::string_view name, std::string_view bytes, std::string_view vterm_bytes = {})
{
    kit::LocalScreen model;
    kit::screen_init(model);
    kit::draw_status_line(model, kit::Session{}, kit::status_page_none);
    kit::screen_feed(model, bytes);

    Vt vt;
    std::string utf8 = to_utf8(vterm_bytes.empty() ? bytes : vterm_bytes);
    vterm_input_write(vt.vt, utf8.data(), utf8.size());

    int mismatches = 0;
    for (int row = 0; row < kit::screen_rows && mismatches < 5; ++row) {
        for (int col = 0; col < kit::screen_columns && mismatches < 5; ++col) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(vt.screen, VTermPos{row, col}, &cell);
            char32_t cp = cell.chars[0] == 0 ? U' ' : cell.chars[0];
            auto want_ch = kit::platform::unicode_to_cp437(cp);
            int fg = pc_colour(cell.fg, true, cell.attrs.bold);
            int bg = pc_colour(cell.bg, false, false);
            if (cell.attrs.reverse)
                std::swap(fg, bg);
            const kit::Cell& got = kit::cell_at(model, row, col);
            bool same = want_ch && *want_ch == got.ch && bg == ((got.attr >> 4) & 7);
            if (same && got.ch != ' ')
                same = fg == (got.attr & 0x0F) && cell.attrs.blink == ((got.attr & 0x80) != 0);
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << name << ": cell (" << row + 1 << "," << col + 1 << ") model "
                              << int(got.ch) << "/" << std::hex << int(got.attr) << std::dec
                              << ", libvterm U+" << std::hex << int(cp) << " fg " << fg << " bg "
                              << bg << std::dec << "\n" << kit::screen_dump(model);
            }
        }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vt.state, &pos);
    EXPECT_EQ(model.row, pos.row) << name << ": cursor row";
    EXPECT_EQ(model.col, pos.col) << name << ": cursor column";
}

const std::string csi = "\x1b[";

TEST(VtermComparison, SequencesRenderAlike)
{
    std::string art;
    for (int row = 1; row <= 12; ++row) {
        art += csi + std::to_string(row * 2) + ";" + std::to_string(row * 3) + "H";
        art += csi + "0;" + std::to_string(30 + row % 8) + ";" + std::to_string(40 + (row * 3) % 8) + "m";
        if (row % 3 == 0)
            art += csi + "1m";
        if (row % 4 == 0)
            art += csi + "5m";
        art += "\xdb\xb2\xb1\xb0 row " + std::to_string(row) + " \xc9\xcd\xbb";
    }
    std::string scroll;
    for (int i = 0; i < 40; ++i)
        scroll += csi + std::to_string(31 + i % 7) + "mline " + std::to_string(i) + "\r\n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"text", "Hello, caller"},
        {"positions", csi + "5;10HA" + csi + "H" + "B" + csi + ";7HC" + csi + "12HD" + csi + "3;3fE"},
        {"relative moves", csi + "10;10H" + csi + "3AU" + csi + "2BD" + csi + "5CR" + csi + "4DL" +
                                 csi + "0AZ"},
        {"clamped moves", csi + "99;40HX" + csi + "99AY" + csi + "99DZ"},
        {"erase in line", "ABCDEFGH" + csi + "1;4H" + csi + "K\r\nABCDEFGH" + csi + "2;4H" + csi +
                              "1K\r\nABCDEFGH" + csi + "3;4H" + csi + "2K"},
        {"erase in display", std::string(400, 'x') + csi + "3;10H" + csi + "J" + csi + "2;5H" + csi + "1J"},
        {"clear and home", std::string(300, 'y') + csi + "2J" + csi + "HTop"},
        {"erase with colour", csi + "44m" + csi + "2J" + csi + "H" + csi + "33mYellow on blue" + csi + "K"},
        {"colours", csi + "31mR" + csi + "32mG" + csi + "1;33mY" + csi + "0;34;47mB" + csi + "5;35mM" +
                        csi + "mN" + csi + "36;41mC" + csi + "39mD" + csi + "49mE" + csi + "22;25mF"},
        {"reverse", csi + "32;44mA" + csi + "7mB" + csi + "27mC"},
        {"controls", "AB\rC\nD\bE\tF\t\tG\x07H"},
        {"wrap", std::string(85, 'w') + "!"},
        {"scrolling", scroll},
        {"box characters", "\xc9\xcd\xcd\xbb\r\n\xba\xb0\xb1\xba\r\n\xc8\xcd\xcd\xbc \xfe \xf9 \x84\x94\x81\xe1"},
        {"ANSI art", art},
    };
    for (const auto& [name, bytes] : cases)
        compare(name, bytes);
    compare("save and restore", csi + "4;4H" + csi + "s" + csi + "20;20HXY" + csi + "uS",
            csi + "4;4H\x1b" "7" + csi + "20;20HXY\x1b" "8S");
}

TEST(VtermComparison, TheDoorsAnsiScreen)
{
    // As the kit sends it: up to the Ctrl-Z before its SAUCE record.
    auto bytes = kit::read_screen_file(std::string(SOURCE_DIR) + "/data/screens/ZANIBUS!.ANS");
    ASSERT_TRUE(bytes) << "data/screens/ZANIBUS!.ANS";
    compare("ZANIBUS!.ANS", *bytes);
}

} // namespace
