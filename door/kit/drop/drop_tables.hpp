// The text drop-file formats as tables. Each format has one table of its lines: which session
// values a line holds, how it is read and how it is written back. The readers
// (drop_readers.cpp) and the write-back (drop_writers.cpp) both work from these tables and know
// nothing of any single format's lines; the limits of the formats' own fields are named here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "door/kit/drop/drop_files.hpp"
#include "door/kit/session.hpp"

namespace kit::drop {

// The session values a line is made of, as a set of bits.
using Fields = std::uint32_t;
namespace field {
inline constexpr Fields none = 0;
inline constexpr Fields user_name = 1u << 0;
inline constexpr Fields alias = 1u << 1;
inline constexpr Fields location = 1u << 2;
inline constexpr Fields sysop_name = 1u << 3;
inline constexpr Fields system_name = 1u << 4;
inline constexpr Fields node = 1u << 5;
inline constexpr Fields port = 1u << 6;
inline constexpr Fields speed = 1u << 7;
inline constexpr Fields time = 1u << 8;
inline constexpr Fields ansi = 1u << 9;
inline constexpr Fields avatar = 1u << 10;
inline constexpr Fields rip = 1u << 11;
inline constexpr Fields screen = 1u << 12;
inline constexpr Fields security = 1u << 13;
} // namespace field

// True while every value of `fields` is in `now` as the file gave it in `read`. A lock-out
// counts as a change of the security level, even where the file's line read as level 0.
bool fields_as_read(Fields fields, const Session& now, const Session& read);

// What a line's reader works on: the session and the memory of the file as the lines read so
// far left them (committed only when the whole file reads), and the values of all lines taken.
struct LineReading {
    Session session;
    DropFileMemory memory;
    std::span<const std::string> lines; // line n at [n - 1], line end removed
    std::string problem;                // set by a reader when its line cannot be used
};

// One line of a format.
struct DropLine {
    std::size_t line;                                              // from 1
    Fields holds;                                                  // the session values on it
    void (*read)(std::string_view value, LineReading& reading);   // null: kept or skipped
    // The line written from the session's values (the line end is added) once one of the values
    // it holds has changed; while they are those the file gave, the line goes back byte for byte
    // as it was read. Null: the line always goes back as it was read.
    std::string (*write)(const Session& session, const DropFileMemory& memory);
    // While true of the line just taken, the next physical line is taken in its place.
    bool (*runs_on)(std::string_view value) = nullptr;
    // Written from the session only in DOOR.SYS's long form; the short form keeps it as read.
    bool long_form_only = false;
};

// One format: its lines in line order.
struct DropTable {
    DropFileType type;               // what a file read through it is
    std::size_t required_lines;      // a file that ends earlier is refused
    std::size_t most_lines;          // lines after the required ones are read as far as the file goes
    bool written_back;               // rewritten at the end, else left as the BBS wrote it
    std::span<const DropLine> lines;
    // What the lines give together, once all are read (the form of DOOR.SYS, SFDOORS.DAT's
    // optional lines). Null: nothing.
    void (*finish)(LineReading& reading) = nullptr;
};

extern const DropTable dorinfo_table;
extern const DropTable chain_txt_table;
extern const DropTable door_sys_table;      // short and long form
extern const DropTable door_sys_five_table;
extern const DropTable callinfo_table;
extern const DropTable sfdoors_table;       // SFDOORS.DAT and the four other names of its layout
extern const DropTable door32_table;

// The table a session of this drop-file type was read through; null for EXITINFO, custom, none.
const DropTable* table_of(DropFileType type);
// The row of line `n` (from 1), null when the table says nothing of that line.
const DropLine* row_of(const DropTable& table, std::size_t n);

} // namespace kit::drop
