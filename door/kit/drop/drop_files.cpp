// Reading the chosen drop file into the session, the local session, the steps right after
// reading, and the write-back at the end.
#include "door/kit/drop/drop_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "door/kit/config/config_file.hpp"
#include "door/kit/config/custom_file.hpp"
#include "door/kit/config/text_fields.hpp"
#include "door/kit/drop/drop_formats.hpp"
#include "door/kit/drop/drop_search.hpp"
#include "door/kit/drop/drop_text.hpp"
#include "platform/file_system.hpp"
#include "platform/files.hpp"
#include "platform/visible_text.hpp"

namespace kit {

namespace {

// No drop file is anywhere near this size; a bigger file is not read (or rewritten) whole.
constexpr std::size_t text_file_max = 1 << 20;
constexpr std::size_t exitinfo_file_max = 16 << 20;

enum class ReadResult { ok, cannot_open, too_large };

// A drop file read whole, when it is a regular file no larger than `limit`; `error` is set to
// why one could not be read.
ReadResult read_whole(const std::string& path, std::size_t limit, std::string& out, int* error = nullptr)
{
    const platform::FileRead r = platform::read_whole_file(path, out, limit, platform::FileKinds::regular_only);
    const ReadResult result = r.error != 0 || !r.regular ? ReadResult::cannot_open
                              : r.too_large                ? ReadResult::too_large
                                                           : ReadResult::ok;
    if (error && result != ReadResult::ok)
        *error = r.error != 0 ? r.error : EIO;
    return result;
}

bool read_failed(DropFileMemory& m, const std::string& path, std::string_view what)
{
    m.error = platform::visible_text(path) + ": " + std::string(what);
    return false;
}

// A whole text drop file through its reader.
bool read_text_file(Session& session, DropFileMemory& memory, const std::string& path,
                    bool (*reader)(std::string_view, Session&, DropFileMemory&))
{
    std::string text;
    switch (read_whole(path, text_file_max, text)) {
    case ReadResult::cannot_open: return read_failed(memory, path, "cannot be read");
    case ReadResult::too_large: return read_failed(memory, path, "larger than 1 MiB, not a drop file");
    case ReadResult::ok: break;
    }
    if (!reader(text, session, memory))
        return read_failed(memory, path, memory.error);
    return true;
}

DropFileType type_of(ExitinfoForm form)
{
    switch (form) {
    case ExitinfoForm::base: return DropFileType::exitinfo_base;
    case ExitinfoForm::medium: return DropFileType::exitinfo_medium;
    case ExitinfoForm::extended: return DropFileType::exitinfo_ext;
    case ExitinfoForm::large: break;
    }
    return DropFileType::exitinfo_large;
}

// EXITINFO.BBS, then DORINFO1.DEF from the same directory, whose values take precedence.
bool read_exitinfo_file(Session& session, DropFileMemory& memory, const std::string& path, const std::string& dir)
{
    std::string head;
    const platform::FileRead r =
        platform::read_file_head(path, head, exitinfo_large_size, platform::FileKinds::regular_only);
    if (r.error != 0 || !r.regular)
        return read_failed(memory, path, "cannot be read");
    const auto size = static_cast<std::size_t>(r.size);
    auto form = exitinfo_form(size);
    if (!form)
        return read_failed(memory, path,
                           std::to_string(size) + " bytes, an exit-information record has at least " +
                               std::to_string(exitinfo_min_size));
    head.resize(std::min(head.size(), exitinfo_read_size(*form, size)));
    memory.exitinfo.assign(head.begin(), head.end());
    if (!read_exitinfo(memory.exitinfo, memory.exitinfo_fields, session))
        return read_failed(memory, path, "shorter than its size said while it was read");

    auto dorinfo = platform::find_file_nocase(dir, "DORINFO1.DEF");
    if (!dorinfo || !platform::is_regular_readable(*dorinfo))
        return read_failed(memory, platform::join_path(dir, "DORINFO1.DEF"),
                           "missing beside EXITINFO.BBS");
    std::string text;
    if (read_whole(*dorinfo, text_file_max, text) != ReadResult::ok)
        return read_failed(memory, *dorinfo, "cannot be read");
    DropFileMemory dorinfo_memory;
    if (!drop::read_dorinfo(text, session, dorinfo_memory))
        return read_failed(memory, *dorinfo, dorinfo_memory.error);
    session.drop_file_type = type_of(*form);
    return true;
}

// The path as seen from the current directory now, whatever becomes current later.
std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    const std::string cwd = platform::current_directory();
    if (cwd.empty())
        return path;
    std::string_view rel = path;
    while (rel.starts_with("./"))
        rel.remove_prefix(2);
    return platform::join_path(cwd, rel);
}

// The file the write-back replaces.
const std::string& write_path(const Session& session, const DropFileMemory& memory)
{
    return memory.write_path.empty() ? session.drop_file_name : memory.write_path;
}

// "CALLINFO.BBS", the longest name of the search list.
constexpr std::size_t longest_drop_file_name = 12;

// A drop-file path that names nothing usable stops the door: another file in its place (the
// current directory's, another node's) would be read and rewritten for this caller.
bool drop_file_path_usable(const Session& session, DropFileMemory& memory)
{
    const std::string& path = session.drop_file_path;
    if (path.empty())
        return true;
    int error = platform::path_error(path);
    // The names of the search list must still fit behind a directory's path.
    if (error == 0 && platform::is_directory(path) && path.size() + 1 + longest_drop_file_name > platform::path_max())
        error = ENAMETOOLONG;
    if (error == 0)
        return true;
    memory.error = platform::visible_text(path) + ": " + std::strerror(error);
    return false;
}

} // namespace

bool read_drop_file(Session& s, DropFileMemory& memory, const ConfigSettings& config)
{
    memory = DropFileMemory{};
    if (!drop_file_path_usable(s, memory))
        return false;
    auto choice = drop::choose_drop_file(s);
    if (!choice) {
        std::string where;
        for (const std::string& dir : drop_file_directories(s))
            where += (where.empty() ? "" : ", ") + platform::visible_text(dir);
        memory.error = "no drop file in " + where;
        return false;
    }
    s.drop_file_name = choice->path;
    s.drop_file_dir = choice->dir;
    memory.write_path = absolute(choice->path);
    // A DORINFO file carries no node number: a BBS that names the node's own file and sets
    // neither TASK nor Node still gets one log per node.
    if (choice->format == drop::DropFormat::dorinfo && node_number_unset(s, config))
        if (auto node = node_of_dorinfo_name(choice->path))
            s.node_number = *node;

    bool ok = false;
    switch (choice->format) {
    case drop::DropFormat::exitinfo: ok = read_exitinfo_file(s, memory, choice->path, choice->dir); break;
    case drop::DropFormat::dorinfo: ok = read_text_file(s, memory, choice->path, drop::read_dorinfo); break;
    case drop::DropFormat::chain_txt: ok = read_text_file(s, memory, choice->path, drop::read_chain_txt); break;
    case drop::DropFormat::sfdoors: ok = read_text_file(s, memory, choice->path, drop::read_sfdoors); break;
    case drop::DropFormat::door_sys: ok = read_text_file(s, memory, choice->path, drop::read_door_sys); break;
    case drop::DropFormat::callinfo: ok = read_text_file(s, memory, choice->path, drop::read_callinfo); break;
    case drop::DropFormat::door32: ok = read_text_file(s, memory, choice->path, drop::read_door32); break;
    }
    return ok;
}

void set_up_local_session(Session& s, const ConfigSettings& config)
{
    s.drop_file_type = DropFileType::none;
    s.line_speed = 0;
    s.ansi_enabled = true;
    s.time_left = 60;
    if (config.system_name_given)
        s.location = cut(config.system_name, location_max);
    else if (!s.system_name.empty())
        s.location = cut(s.system_name, location_max);
    else
        s.location = "Unknown Location";
}

void apply_after_reading(Session& s, DropFileMemory& memory, const ConfigSettings& config)
{
    s.time_left_at_start = s.time_left;
    s.time_withheld = 0;
    const int cap = config.max_door_time;
    if (cap >= 1 && cap <= minutes_per_day && cap < s.time_left) {
        s.time_withheld = s.time_left - cap;
        s.time_left = static_cast<std::int16_t>(cap);
    }
    // The name the door calls the system operator when the file named none; the file's line
    // is still the BBS's own and goes back as it was.
    if (s.sysop_name.empty()) {
        s.sysop_name = "Sysop";
        if (memory.as_read.sysop_name.empty())
            memory.as_read.sysop_name = s.sysop_name;
    }
}

bool write_back_drop_file(const Session& s, DropFileMemory& memory, const platform::FileSystem& files)
{
    const std::string& path = write_path(s, memory);
    int error = 0;
    if (is_exitinfo(s.drop_file_type)) {
        // The record is written over the start of the file as it is now.
        std::string now;
        int read_error = 0;
        if (read_whole(path, exitinfo_file_max, now, &read_error) != ReadResult::ok) {
            error = read_error;
        } else {
            std::vector<std::uint8_t> image(now.begin(), now.end());
            write_exitinfo(memory.exitinfo_fields, s, image);
            error = platform::rewrite_file(
                files, path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
        }
    } else if (auto text = drop::render_drop_file(s, memory)) {
        error = platform::rewrite_file(files, path, *text);
    } // DORINFO, CALLINFO.BBS, DOOR32.SYS, custom, local: nothing is written
    if (error == 0)
        return true;
    memory.error = platform::visible_text(path) + ": not written back: " + std::strerror(error);
    return false;
}

} // namespace kit
