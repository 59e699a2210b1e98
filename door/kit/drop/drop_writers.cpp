// The write-back text of the text drop files that go back to the BBS (CHAIN.TXT, DOOR.SYS in
// its three forms, the SFDOORS.DAT layout): the lines the format's table writes from the
// session's values that changed, a number in the form the line held it; every other line goes
// back exactly as it was read.
#include <optional>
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

// A line that holds one whole number and nothing else: the blanks around it, its digits and
// its decimals.
struct NumberForm {
    std::string_view before;  // blanks before the number
    bool negative = false;
    std::string_view digits;
    std::size_t decimals = 0; // digits after the point
    bool point = false;       // a point written, even without digits after it
    std::string_view after;   // blanks after the number
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<NumberForm> number_form(std::string_view line)
{
    NumberForm f;
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i]))
        ++i;
    f.before = line.substr(0, i);
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        f.negative = line[i++] == '-';
    const std::size_t first = i;
    while (i < line.size() && is_digit(line[i]))
        ++i;
    if (i == first)
        return std::nullopt;
    f.digits = line.substr(first, i - first);
    if (i < line.size() && line[i] == '.') {
        f.point = true;
        const std::size_t from = ++i;
        while (i < line.size() && is_digit(line[i]))
            ++i;
        f.decimals = i - from;
    }
    const std::size_t tail = i;
    while (i < line.size() && is_blank(line[i]))
        ++i;
    if (i != line.size())
        return std::nullopt;
    f.after = line.substr(tail);
    return f;
}

// A number the session wrote, in the form of the number the line held: an integer stays an
// integer, seconds with decimals keep as many, a number right-aligned by blanks ("%10.2f") keeps
// its field's width, zeros that pad it to a width stay, blanks after it stay. Anything but a
// number on either side is written as the session gave it.
std::string in_form_of(std::string_view as_read, std::string written)
{
    const auto read = number_form(as_read);
    const auto now = number_form(written);
    if (!read || !now)
        return written;
    std::string digits(now->digits);
    if (read->digits.size() > 1 && read->digits[0] == '0' && digits.size() < read->digits.size())
        digits.insert(0, read->digits.size() - digits.size(), '0');
    std::string number;
    if (now->negative && digits.find_first_not_of('0') != std::string::npos)
        number += '-';
    number += digits;
    if (read->point)
        number.append(".").append(read->decimals, '0');
    std::string out;
    if (!read->before.empty() && read->before.find_first_not_of(' ') == std::string_view::npos) {
        const std::size_t width = as_read.size() - read->after.size();
        if (number.size() < width)
            out.assign(width - number.size(), ' ');
    } else {
        out = read->before; // tabs: kept as they were
    }
    out += number;
    out += read->after;
    return out;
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
            out += in_form_of(without_line_end(line), row->write(s, m)).append(line_end_of(line));
        else
            out += line;
    }
    out += m.rest;
    return out;
}

} // namespace kit::drop
