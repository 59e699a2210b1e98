// The node number, the node's DORINFO name, and where the drop file is looked for.
#include <cstdlib>

#include "door/kit/config/config_file.hpp"
#include "door/kit/config/custom_file.hpp"
#include "door/kit/drop/drop_files.hpp"
#include "door/kit/drop/drop_search.hpp"
#include "door/kit/drop/drop_text.hpp"
#include "platform/files.hpp"

namespace kit {

namespace {

// The search list: place, name (empty for the node's DORINFO name), format.
struct SearchPlace {
    int place;
    const char* name;
    drop::DropFormat format;
};

constexpr SearchPlace search_list[] = {
    {0, "EXITINFO.BBS", drop::DropFormat::exitinfo},
    {1, "", drop::DropFormat::dorinfo},
    {2, "DORINFO1.DEF", drop::DropFormat::dorinfo},
    {3, "CHAIN.TXT", drop::DropFormat::chain_txt},
    {4, "SFDOORS.DAT", drop::DropFormat::sfdoors},
    {5, "DOOR.SYS", drop::DropFormat::door_sys},
    {6, "CALLINFO.BBS", drop::DropFormat::callinfo},
    {7, "SFMAIN.DAT", drop::DropFormat::sfdoors},
    {8, "SFFILE.DAT", drop::DropFormat::sfdoors},
    {9, "SFMESS.DAT", drop::DropFormat::sfdoors},
    {10, "SFSYSOP.DAT", drop::DropFormat::sfdoors},
    {11, "DOOR32.SYS", drop::DropFormat::door32},
};

// Files within this many seconds of the one chosen so far go to the earlier place.
constexpr std::int64_t newer_by = 10;

// A node's DORINFO name: DORINFO, one character for the node, .DEF. Nodes up to 9 are a digit,
// the next 26 a letter.
constexpr std::string_view dorinfo_prefix = "DORINFO";
constexpr std::string_view dorinfo_suffix = ".DEF";
constexpr std::size_t dorinfo_name_length = dorinfo_prefix.size() + 1 + dorinfo_suffix.size();
constexpr std::uint16_t dorinfo_first_lettered_node = 10;
constexpr std::uint16_t dorinfo_last_node = dorinfo_first_lettered_node + 25; // Z

} // namespace

bool node_number_unset(const Session& session, const ConfigSettings& config)
{
    const char* task = std::getenv("TASK");
    return session.command_line_node == 0 && !(task && *task) && !config.node_given;
}

std::optional<std::uint16_t> node_of_dorinfo_name(std::string_view path)
{
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    if (name.size() != dorinfo_name_length || !drop::starts_with_nocase(name, dorinfo_prefix) ||
        !drop::ends_with_nocase(name, dorinfo_suffix))
        return std::nullopt;
    const char c = name[dorinfo_prefix.size()];
    if (c >= '0' && c <= '9')
        return static_cast<std::uint16_t>(c - '0');
    if (c >= 'A' && c <= 'Z')
        return static_cast<std::uint16_t>(dorinfo_first_lettered_node + c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<std::uint16_t>(dorinfo_first_lettered_node + c - 'a');
    return std::nullopt;
}

void work_out_node_number(Session& s, const ConfigSettings& config)
{
    const char* task = std::getenv("TASK");
    if (s.command_line_node != 0)
        s.node_number = s.command_line_node;
    else if (task && *task)
        s.node_number = drop::to_uint16(drop::leading_integer(task));
    else if (config.node_given)
        s.node_number = config.node;
    else if (s.node_number == 0)
        s.node_number = 1;
}

std::string dorinfo_name(std::uint16_t node)
{
    std::string name(dorinfo_prefix);
    if (node < dorinfo_first_lettered_node)
        name += static_cast<char>('0' + node);
    else if (node <= dorinfo_last_node)
        name += static_cast<char>('A' + (node - dorinfo_first_lettered_node));
    else
        name += '1';
    return name.append(dorinfo_suffix);
}

namespace drop {

std::optional<DropFileChoice> file_named_by_path(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    auto found = platform::find_path_nocase(path);
    if (!found || !platform::is_regular_readable(*found))
        return std::nullopt;
    DropFileChoice c;
    c.path = *found;
    c.dir = platform::dir_part(*found);
    const std::string_view p = c.path;
    if (ends_with_nocase(p, dorinfo_suffix) && p.size() >= dorinfo_name_length &&
        starts_with_nocase(p.substr(p.size() - dorinfo_name_length), dorinfo_prefix)) {
        c.format = DropFormat::dorinfo;
        return c;
    }
    for (const SearchPlace& sp : search_list) {
        if (*sp.name && ends_with_nocase(p, sp.name)) {
            c.format = sp.format;
            return c;
        }
    }
    return std::nullopt;
}

std::optional<DropFileChoice> search_directory(const std::string& dir, std::uint16_t node)
{
    std::optional<DropFileChoice> chosen;
    int chosen_place = -1;
    std::int64_t chosen_time = 0;
    const std::string own_dorinfo = dorinfo_name(node);
    for (const SearchPlace& sp : search_list) {
        if (sp.place == 2 && chosen_place == 1)
            continue;
        auto found = platform::find_file_nocase(dir, *sp.name ? sp.name : own_dorinfo.c_str());
        if (!found || !platform::is_regular_readable(*found))
            continue;
        auto time = platform::modification_time(*found);
        if (!time)
            continue;
        if (!chosen || *time > chosen_time + newer_by) {
            chosen = DropFileChoice{*found, dir, sp.format};
            chosen_place = sp.place;
            chosen_time = *time;
        }
    }
    return chosen;
}

std::optional<DropFileChoice> choose_drop_file(const Session& session)
{
    if (auto direct = file_named_by_path(session.drop_file_path))
        return direct;
    for (const std::string& dir : drop_file_directories(session))
        if (auto c = search_directory(dir, session.node_number))
            return c;
    return std::nullopt;
}

} // namespace drop

} // namespace kit
