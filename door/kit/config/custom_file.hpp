// The custom door-information file: a drop-file layout that the system operator describes in the
// configuration file, one CustomFileLine per line of the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct Session;
struct ConfigSettings;

inline constexpr std::size_t custom_line_max = 254; // characters kept of one line

// The custom file while the configuration file is read: open from the CustomFileName line until
// the configuration file has been read (the destructor closes it).
struct CustomFile {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> stream; // null: no custom file open
    bool at_end = false;                       // its last line has been read
};

// The directories searched for drop files, in order: the drop-file path, ".", RA, QUICK, PCB,
// BBS. Named here, not in drop/, because the custom file is looked for in them while the
// configuration is still being read.
std::vector<std::string> drop_file_directories(const Session& session);

// At a CustomFileName line: unless a custom file is already open or the session is local, looks
// for the file in the drop-file directories; when found and opened, the session takes the
// custom file's starting values and drop_file_type custom.
void open_custom_file(Session& session, CustomFile& custom, std::string_view name);

// The same with a stream that is already open (a memory stream in the fuzz target).
void begin_custom_file(Session& session, CustomFile& custom, std::FILE* stream);

// At a CustomFileLine line: reads the custom file's next line and applies it as line_type says
// (to the session, and its NODE line to the configuration's Node). Nothing when no custom file
// is open or its end has been reached.
void read_custom_file_line(Session& session, ConfigSettings& config, CustomFile& custom, std::string_view line_type);

// One line of the custom file read as its line type (unknown types do nothing).
void apply_custom_line(Session& session, ConfigSettings& config, std::string_view line_type, std::string_view line);

// A time value: up to three numbers joined by ":", ".", "," or ";".
struct TimeValue {
    int count = 0;                   // numbers given, 0..3
    std::uint16_t numbers[3] = {};   // in the order written
};
TimeValue read_time_value(std::string_view text);

// Yes when the first character that is not a space or tab is one of 1 T t Y y G g.
bool read_yes_no(std::string_view text);

} // namespace kit
