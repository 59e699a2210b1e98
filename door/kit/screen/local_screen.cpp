// The local screen: the byte parser that drives the ANSI and AVATAR handlers (a table per
// state, resumable at any byte), what a console shows of the model, and the kit's own drawing
// (text, boxes, regions).
#include "door/kit/screen/local_screen.hpp"

#include <algorithm>

#include "platform/cp437.hpp"
#include "door/kit/screen/screen_ops.hpp"

namespace kit {

using namespace screen_ops;

namespace {

void feed_byte(LocalScreen& s, std::uint8_t b);

using Action = void (*)(LocalScreen&, std::uint8_t);

// One row of a state's table: bytes lo..hi run the action and lead to the next state (an action
// may choose another). The first row that holds the byte wins; every table ends in 00..FF.
struct Transition {
    std::uint8_t lo, hi;
    Action action;
    ParserState next;
};

void none(LocalScreen&, std::uint8_t) {}
void print(LocalScreen& s, std::uint8_t b) { put_glyph(s, b); }
void execute(LocalScreen& s, std::uint8_t b) { put_byte(s, b); }
void clear_screen(LocalScreen& s, std::uint8_t) { avt_clear_screen(s); }
// FF on a PC terminal: the screen cleared in the current colour, the cursor home.
void form_feed(LocalScreen& s, std::uint8_t)
{
    erase(s, 0, 0, screen_rows - 1, screen_columns - 1, s.attr);
    move_cursor(s, 0, 0);
}
// The sequence was broken off by this byte: take it as if nothing had been pending.
void reprocess(LocalScreen& s, std::uint8_t b) { feed_byte(s, b); }

void csi_begin(LocalScreen& s, std::uint8_t)
{
    ScreenParser& p = s.parser;
    p.params.fill(0);
    p.param_count = 0;
    p.private_marker = p.intermediate = p.discard = false;
}

void csi_digit(LocalScreen& s, std::uint8_t b)
{
    ScreenParser& p = s.parser;
    if (p.param_count == 0)
        p.param_count = 1;
    if (p.param_count > csi_param_max)
        return;
    int& v = p.params[p.param_count - 1];
    v = std::min(v * 10 + (b - '0'), csi_value_max);
}

void csi_separator(LocalScreen& s, std::uint8_t)
{
    ScreenParser& p = s.parser;
    if (p.param_count == 0)
        p.param_count = 1; // ";5H": the empty first parameter counts
    if (++p.param_count > csi_param_max)
        p.discard = true;
}

void csi_private(LocalScreen& s, std::uint8_t) { s.parser.private_marker = true; }

// "ESC[!" on its own is the RIPscrip query: complete as it is, and swallowed.
void csi_bang(LocalScreen& s, std::uint8_t)
{
    ScreenParser& p = s.parser;
    if (p.param_count == 0 && !p.private_marker)
        p.state = ground;
    else
        p.intermediate = true;
}

void csi_intermediate(LocalScreen& s, std::uint8_t) { s.parser.intermediate = true; }

void csi_final(LocalScreen& s, std::uint8_t b)
{
    const ScreenParser& p = s.parser;
    if (!p.discard && !p.private_marker && !p.intermediate)
        csi_dispatch(s, b);
}

void avt_repeat_begin(LocalScreen& s, std::uint8_t)
{
    s.parser.avt_command = 0x00;
    s.parser.avt_need = 2;
    s.parser.avt_len = 0;
}

void avt_code(LocalScreen& s, std::uint8_t b)
{
    ScreenParser& p = s.parser;
    int need = avt_argument_count(b);
    if (need < 0)
        return; // not a command we know: the code is swallowed, the length unknown
    p.avt_command = b;
    p.avt_need = need;
    p.avt_len = 0;
    if (need == 0)
        avt_dispatch(s);
    else
        p.state = avt_arguments;
}

void avt_collect(LocalScreen& s, std::uint8_t b)
{
    ScreenParser& p = s.parser;
    p.avt[p.avt_len++] = b;
    if (p.avt_command == 0x19 && p.avt_len == 1)
        p.avt_need = 1 + b + 1; // ^V^Y: the pattern and its count follow
    if (p.avt_len < p.avt_need) {
        p.state = avt_arguments;
        return;
    }
    avt_dispatch(s);
}

// Rows every escape state shares: ESC starts over, CAN and SUB cancel, other controls and bytes
// that cannot belong to a sequence end it and are taken as they are.
#define BROKEN_SEQUENCE_ROWS                                                                      \
    {0x1B, 0x1B, none, escape}, {0x18, 0x18, none, ground}, {0x1A, 0x1A, none, ground},           \
        {0x00, 0x1F, reprocess, ground}, {0x7F, 0xFF, reprocess, ground}

// The bytes that is_control_byte names: the same set, row for row.
constexpr Transition ground_rows[] = {
    {0x07, 0x07, none, ground},          // BEL: no sound from the local screen
    {0x08, 0x0A, execute, ground},       // BS, TAB, LF
    {0x0C, 0x0C, form_feed, ground},     // FF
    {0x0D, 0x0D, execute, ground},       // CR
    {0x1B, 0x1B, none, escape},
    {0x00, 0xFF, print, ground},         // every other byte is a CP437 character, ^V and ^Y too
};
// Looked at first while AVATAR is spoken.
constexpr Transition avatar_ground_rows[] = {
    {0x0C, 0x0C, clear_screen, ground},  // ^L
    {0x16, 0x16, none, avt_command},     // ^V
    {0x19, 0x19, avt_repeat_begin, avt_arguments}, // ^Y
};
constexpr Transition escape_rows[] = {
    {'[', '[', csi_begin, csi},
    {0x20, 0x2F, none, escape_intermediate},
    {0x30, 0x7E, none, ground},          // a two-byte escape: swallowed
    BROKEN_SEQUENCE_ROWS,
};
constexpr Transition escape_intermediate_rows[] = {
    {0x20, 0x2F, none, escape_intermediate},
    {0x30, 0x7E, none, ground},
    BROKEN_SEQUENCE_ROWS,
};
constexpr Transition csi_rows[] = {
    {'0', '9', csi_digit, csi},
    {':', ';', csi_separator, csi},
    {'<', '?', csi_private, csi},
    {'!', '!', csi_bang, csi_ignore},
    {0x20, 0x2F, csi_intermediate, csi_ignore},
    {0x40, 0x7E, csi_final, ground},
    BROKEN_SEQUENCE_ROWS,
};
constexpr Transition csi_ignore_rows[] = {
    {0x20, 0x3F, none, csi_ignore},
    {0x40, 0x7E, none, ground},
    BROKEN_SEQUENCE_ROWS,
};
constexpr Transition avt_command_rows[] = {
    {0x00, 0xFF, avt_code, ground},
};
constexpr Transition avt_argument_rows[] = {
    {0x00, 0xFF, avt_collect, ground}, // argument bytes are taken as they are, ESC included
};

#undef BROKEN_SEQUENCE_ROWS

struct StateTable {
    const Transition* rows;
    std::size_t count;
};

template <std::size_t N>
constexpr StateTable table(const Transition (&rows)[N])
{
    return StateTable{rows, N};
}

// Indexed by ParserState.
constexpr StateTable state_tables[] = {
    table(ground_rows),     table(escape_rows),      table(escape_intermediate_rows),
    table(csi_rows),        table(csi_ignore_rows),  table(avt_command_rows),
    table(avt_argument_rows),
};

bool run_row(LocalScreen& s, const StateTable& t, std::uint8_t b)
{
    for (std::size_t i = 0; i < t.count; ++i) {
        const Transition& row = t.rows[i];
        if (b < row.lo || b > row.hi)
            continue;
        s.parser.state = row.next;
        row.action(s, b);
        return true;
    }
    return false;
}

void feed_byte(LocalScreen& s, std::uint8_t b)
{
    int state = s.parser.state;
    if (state < 0 || state >= static_cast<int>(std::size(state_tables)))
        state = ground;
    // An AVATAR command left open where AVATAR is no longer spoken (the end of an .AVT file)
    // must not take the door's next bytes as its arguments.
    if (!s.avatar && (state == avt_command || state == avt_arguments))
        state = ground;
    if (state == ground && s.avatar && run_row(s, table(avatar_ground_rows), b))
        return;
    run_row(s, state_tables[state], b);
}

int clamp_row(int row) { return std::clamp(row, 1, screen_rows); }
int clamp_col(int col) { return std::clamp(col, 1, screen_columns); }

} // namespace

platform::ConsoleView screen_console_view(const LocalScreen& s, int console_rows, bool chat)
{
    platform::ConsoleView view{.cells = s.cells,
                               .columns = screen_columns,
                               .rows = screen_rows,
                               .cursor_row = s.row,
                               .cursor_col = s.col,
                               .generation = s.generation};
    const bool room_for_all = console_rows >= model_rows;
    if (s.status_line && (room_for_all || !chat)) {
        if (!room_for_all)
            view.rows = screen_rows - status_line_rows;
        view.footer_first = status_row;
        view.footer_rows = status_line_rows;
    }
    return view;
}

void screen_init(LocalScreen& s)
{
    s = LocalScreen{};
    s.cells.fill(Cell{});
}

void screen_clear(LocalScreen& s, std::uint8_t attr, bool whole_screen)
{
    int last = whole_screen ? model_rows : screen_rows;
    for (int row = 0; row < last; ++row)
        for (int col = 0; col < screen_columns; ++col)
            cell_at(s, row, col) = Cell{' ', attr};
    s.attr = attr;
    s.reverse = false;
    s.row = s.col = 0;
    ++s.generation;
}

void screen_feed(LocalScreen& s, std::span<const std::uint8_t> bytes)
{
    for (std::uint8_t b : bytes)
        feed_byte(s, b);
    if (!bytes.empty())
        ++s.generation;
}

void screen_feed(LocalScreen& s, std::string_view bytes)
{
    screen_feed(s, std::span<const std::uint8_t>(
                       reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void screen_put_text(LocalScreen& s, int row, int col, std::string_view text, std::uint8_t attr)
{
    if (row < 1 || row > model_rows)
        return;
    for (std::size_t i = 0; i < text.size(); ++i) {
        long c = static_cast<long>(col) + static_cast<long>(i);
        if (c > screen_columns)
            break;
        if (c >= 1)
            cell_at(s, row - 1, static_cast<int>(c - 1)) =
                Cell{static_cast<std::uint8_t>(text[i]), attr};
    }
    ++s.generation;
}

void screen_set_cursor(LocalScreen& s, int row, int col)
{
    move_cursor(s, row - 1, col - 1);
    ++s.generation;
}

void screen_set_avatar(LocalScreen& s, bool on) { s.avatar = on; }

void screen_set_attribute(LocalScreen& s, std::uint8_t attr) { s.attr = attr; }

void screen_reset(LocalScreen& s)
{
    s.status_line = false;
    screen_clear(s, 0x07, true);
}

std::string screen_row_text(const LocalScreen& s, int row)
{
    std::string out;
    for (int c = 0; c < screen_columns; ++c)
        out += static_cast<char>(cell_at(s, row, c).ch);
    return out;
}

std::string screen_dump(const LocalScreen& s)
{
    std::string out;
    for (int row = 0; row < (s.status_line ? model_rows : screen_rows); ++row) {
        for (int col = 0; col < screen_columns; ++col)
            platform::append_utf8(out, platform::cp437_to_unicode(cell_at(s, row, col).ch));
        out += '\n';
    }
    return out;
}

SavedRegion save_region(const LocalScreen& s, int top, int left, int bottom, int right)
{
    SavedRegion r;
    r.top = clamp_row(top);
    r.left = clamp_col(left);
    r.bottom = std::min(bottom, screen_rows);
    r.right = std::min(right, screen_columns);
    r.row = s.row;
    r.col = s.col;
    if (r.bottom < r.top || r.right < r.left) {
        r.bottom = r.top - 1;
        return r;
    }
    for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col)
            r.cells.push_back(cell_at(s, row - 1, col - 1));
    return r;
}

void restore_region(LocalScreen& s, const SavedRegion& r)
{
    int width = r.right - r.left + 1;
    if (r.bottom >= r.top && width > 0 && r.top >= 1 && r.left >= 1 && r.bottom <= screen_rows &&
        r.right <= screen_columns &&
        r.cells.size() == static_cast<std::size_t>((r.bottom - r.top + 1) * width)) {
        std::size_t i = 0;
        for (int row = r.top; row <= r.bottom; ++row)
            for (int col = r.left; col <= r.right; ++col)
                cell_at(s, row - 1, col - 1) = r.cells[i++];
    }
    s.row = r.row;
    s.col = r.col;
    clamp_cursor(s);
    ++s.generation;
}

void draw_box(LocalScreen& s, int top, int left, int bottom, int right, std::uint8_t attr,
              std::string_view title)
{
    top = clamp_row(top);
    left = clamp_col(left);
    bottom = std::min(bottom, screen_rows);
    right = std::min(right, screen_columns);
    if (bottom <= top || right <= left)
        return;
    auto put = [&](int row, int col, std::uint8_t ch) {
        cell_at(s, row - 1, col - 1) = Cell{ch, attr};
    };
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
            bool edge_row = row == top || row == bottom;
            bool edge_col = col == left || col == right;
            std::uint8_t ch = ' ';
            if (edge_row && edge_col)
                ch = row == top ? (col == left ? 0xDA : 0xBF) : (col == left ? 0xC0 : 0xD9);
            else if (edge_row)
                ch = 0xC4;
            else if (edge_col)
                ch = 0xB3;
            put(row, col, ch);
        }
    }
    // The title between blanks, centred in the top border and cut to fit inside the corners.
    int room = right - left - 1 - 2;
    if (!title.empty() && room > 0) {
        std::string_view shown = title.substr(0, static_cast<std::size_t>(room));
        int width = static_cast<int>(shown.size()) + 2;
        int start = left + 1 + (right - left - 1 - width) / 2;
        put(top, start, ' ');
        for (std::size_t i = 0; i < shown.size(); ++i)
            put(top, start + 1 + static_cast<int>(i), static_cast<std::uint8_t>(shown[i]));
        put(top, start + width - 1, ' ');
    }
    ++s.generation;
}

} // namespace kit
