// The write-back text of the text drop files that go back to the BBS (CHAIN.TXT, DOOR.SYS in
// its three forms, the SFDOORS.DAT layout): the lines the format's table writes from the
// session's values; every other line goes back exactly as it was read.
#include <string>

#include "door/kit/drop/drop_formats.hpp"
#include "door/kit/drop/drop_tables.hpp"

namespace kit::drop {

namespace {

// The line end a rewritten line gets: the one the BBS gave that line (LF in files written by
// packages on Linux, so that no file ends up with mixed line ends), CR LF where it had none.
std::string_view line_end_of(std::string_view line)
{
    if (line.ends_with("\r\n"))
        return "\r\n";
    if (line.ends_with('\n'))
        return "\n";
    return "\r\n";
}

// A line's text without its line end.
std::string_view without_line_end(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    while (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// The row that writes line n from the session in this session's form, if any.
const DropLine* writing_row(const DropTable& table, std::size_t n, DropFileType type)
{
    const DropLine* row = row_of(table, n);
    if (!row || !row->write || (row->long_form_only && type != DropFileType::door_sys_long))
        return nullptr;
    return row;
}

} // namespace

std::optional<std::string> render_drop_file(const Session& s, const DropFileMemory& m)
{
    const DropTable* table = table_of(s.drop_file_type);
    if (!table || !table->written_back)
        return std::nullopt;
    // The lines in their order, then what followed the lines read. Only lines the file had are
    // written.
    std::string out = m.head;
    for (std::size_t i = 0; i < m.lines.size(); ++i) {
        const std::string& line = m.lines[i];
        const DropLine* row = writing_row(*table, i + 1, s.drop_file_type);
        if (!row)
            out += line;
        else if (!fields_as_read(row->holds, s, m.as_read))
            out += row->write(s, m).append(line_end_of(line));
        else if (row->case_rule)
            out += row->case_rule(without_line_end(line)).append(line_end_of(line));
        else
            out += line;
    }
    out += m.rest;
    return out;
}

} // namespace kit::drop
