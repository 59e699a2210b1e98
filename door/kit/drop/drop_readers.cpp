// The readers of the text drop files: the lines taken as the format's table says, each read by
// its row, the session changed only when the whole file reads.
#include <string>

#include "door/kit/drop/drop_formats.hpp"
#include "door/kit/drop/drop_tables.hpp"
#include "door/kit/drop/drop_text.hpp"

namespace kit::drop {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Records a failure at a line and returns false.
bool fail(DropFileMemory& m, std::size_t line, std::string_view what)
{
    m.error = "line " + std::to_string(line) + ": " + std::string(what);
    return false;
}

bool missing(DropFileMemory& m, const TextLines& t, std::size_t line)
{
    return fail(m, line, "missing (the file ends after " + std::to_string(t.raw.size()) + " lines)");
}

// Takes the table's lines after those already held: the required ones, then as many of the
// rest as the file has, with a line that runs on over several physical lines taken whole.
bool take_table_lines(const DropTable& table, TextLines& t, DropFileMemory& m)
{
    for (std::size_t n = t.raw.size() + 1; n <= table.most_lines; ++n) {
        if (!take_line(t)) {
            if (n <= table.required_lines)
                return missing(m, t, n);
            break;
        }
        const DropLine* row = row_of(table, n);
        if (row && row->runs_on)
            while (row->runs_on(t.value[n - 1]))
                if (!take_in_place_of_last(t))
                    return fail(m, n, "missing (the list of line " + std::to_string(n - 1) +
                                          " runs to the end of the file)");
    }
    return true;
}

// Reads the lines from `first` to `last` (from 1) by their rows.
bool read_rows(const DropTable& table, std::size_t first, std::size_t last, const TextLines& t,
               LineReading& r, DropFileMemory& m)
{
    r.lines = t.value;
    for (const DropLine& row : table.lines) {
        if (row.line < first || row.line > last || !row.read)
            continue;
        row.read(t.value[row.line - 1], r);
        if (!r.problem.empty())
            return fail(m, row.line, r.problem);
    }
    return true;
}

// Reads the file through its table. The lines already taken (those that told the form) are
// read first, so that a line 1 that cannot be used is refused before the length is looked at.
// The session and the memory are changed only when the whole file reads; they then keep the
// lines as read, what followed them and the values they gave, for the write-back.
bool read_through(const DropTable& table, TextLines& t, Session& s, DropFileMemory& m)
{
    LineReading r{s, m, {}, {}};
    r.session.drop_file_type = table.type;
    const std::size_t told_form = t.value.size();
    if (!read_rows(table, 1, told_form, t, r, m) || !take_table_lines(table, t, m) ||
        !read_rows(table, told_form + 1, t.value.size(), t, r, m))
        return false;
    r.lines = t.value;
    if (table.finish)
        table.finish(r);
    s = std::move(r.session);
    m = std::move(r.memory);
    m.head = std::string(t.head);
    m.lines = t.raw;
    m.rest = std::string(rest_of_text(t));
    m.as_read = s;
    return true;
}

// A whole file's text through the format's table.
bool read_whole_text(const DropTable& table, std::string_view text, Session& s, DropFileMemory& m)
{
    TextLines t;
    t.text = text;
    return read_through(table, t, s, m);
}

// True when line 1 has the shape of the full DOOR.SYS: C, O, M, a character, a colon, or "COM",
// digits and a colon ("COM10:"). "COM:" counts too: it is a full DOOR.SYS that lacks its port
// digit, not a user's name.
bool is_com_line(std::string_view line)
{
    if (!starts_with_nocase(line, "COM"))
        return false;
    if (line.size() >= 5 && line[4] == ':')
        return true;
    std::size_t i = 3;
    while (i < line.size() && is_digit(line[i]))
        ++i;
    return i < line.size() && line[i] == ':';
}

} // namespace

bool read_dorinfo(std::string_view text, Session& s, DropFileMemory& m)
{
    return read_whole_text(dorinfo_table, text, s, m);
}

bool read_chain_txt(std::string_view text, Session& s, DropFileMemory& m)
{
    return read_whole_text(chain_txt_table, text, s, m);
}

bool read_door_sys(std::string_view text, Session& s, DropFileMemory& m)
{
    TextLines t;
    t.text = text;
    // The full forms are told by their length, whatever line 1 holds: one package writes "COM1"
    // without the colon, a board with many lines "COM10:". A shorter file is the five-line form
    // unless line 1 has the full form's shape (then it is a full form that lacks lines).
    const bool full_length = lines_left(t) >= door_sys_table.required_lines;
    if (!take_line(t))
        return missing(m, t, 1);
    if (!full_length && !is_com_line(t.value[0]))
        return read_through(door_sys_five_table, t, s, m);
    return read_through(door_sys_table, t, s, m);
}

bool read_callinfo(std::string_view text, Session& s, DropFileMemory& m)
{
    return read_whole_text(callinfo_table, text, s, m);
}

bool read_sfdoors(std::string_view text, Session& s, DropFileMemory& m)
{
    return read_whole_text(sfdoors_table, text, s, m);
}

bool read_door32(std::string_view text, Session& s, DropFileMemory& m)
{
    return read_whole_text(door32_table, text, s, m);
}

} // namespace kit::drop
