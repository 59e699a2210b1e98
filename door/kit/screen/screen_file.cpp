// A screen file's bytes: which file suits the caller's terminal, and the picture without its
// SAUCE record and what follows the end of the file.
#include "door/kit/screen/screen_file.hpp"

#include <cctype>
#include <cstdio>

#include "platform/files.hpp"
#include "door/kit/screen/screen_ops.hpp"
#include "door/kit/session.hpp"

namespace kit {

namespace {

// SAUCE: a 128-byte record at the very end of a file, "SAUCE00" first; before it may stand a
// comment block, "COMNT" and 64 bytes a line, the record's byte 104 counting the lines.
constexpr std::size_t sauce_record_size = 128;
constexpr std::size_t sauce_comment_count_at = 104;
constexpr std::size_t sauce_comment_line_size = 64;
constexpr std::size_t sauce_comment_id_size = 5;
constexpr std::size_t sauce_comment_lines_max = 255;
constexpr char ctrl_z = '\x1a';

// Where the SAUCE block (comments, record) begins; the file's size when there is none.
std::size_t sauce_start(std::string_view file)
{
    if (file.size() < sauce_record_size)
        return file.size();
    const std::size_t record = file.size() - sauce_record_size;
    if (file.substr(record, 7) != "SAUCE00")
        return file.size();
    auto comments_at = [&](std::size_t lines) -> std::size_t {
        std::size_t block = sauce_comment_id_size + lines * sauce_comment_line_size;
        if (lines == 0 || block > record || file.substr(record - block, 5) != "COMNT")
            return std::string_view::npos;
        return record - block;
    };
    // The count first; writers that got it wrong still leave the block right before the record.
    std::size_t counted = static_cast<std::uint8_t>(file[record + sauce_comment_count_at]);
    if (std::size_t at = comments_at(counted); at != std::string_view::npos)
        return at;
    for (std::size_t lines = 1; lines <= sauce_comment_lines_max; ++lines)
        if (std::size_t at = comments_at(lines); at != std::string_view::npos)
            return at;
    return record;
}

// The first Ctrl-Z outside the AVATAR commands' arguments.
std::size_t avatar_end_of_file(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == 0x1A)
            return i;
        if (b == 0x19) { // ^Y character count
            i += 3;
        } else if (b == 0x16 && i + 1 < bytes.size()) {
            auto code = static_cast<std::uint8_t>(bytes[i + 1]);
            int need = screen_ops::avt_argument_count(code);
            if (code == 0x19 && i + 2 < bytes.size()) // ^V^Y n pattern... count
                need = 1 + static_cast<std::uint8_t>(bytes[i + 2]) + 1;
            i += 2 + static_cast<std::size_t>(need < 0 ? 0 : need);
        } else {
            ++i;
        }
    }
    return bytes.size();
}


} // namespace

std::vector<std::string> screen_file_extensions(const Session& s)
{
    std::vector<std::string> exts;
    if (s.rip_enabled) exts.emplace_back(".RIP");
    if (s.avatar_enabled) exts.emplace_back(".AVT");
    if (s.ansi_enabled) exts.emplace_back(".ANS");
    exts.emplace_back(".ASC");
    return exts;
}

std::vector<std::string> companion_extensions(const Session& s)
{
    std::vector<std::string> exts;
    if (s.avatar_enabled) exts.emplace_back(".AVT");
    if (s.ansi_enabled) exts.emplace_back(".ANS");
    exts.emplace_back(".ASC");
    return exts;
}

std::optional<std::string> first_existing(platform::FoundNames& found, std::string_view base,
                                          const std::vector<std::string>& exts)
{
    for (const std::string& ext : exts) {
        std::string name = std::string(base) + ext;
        auto path = platform::find_file_nocase(found, "", name);
        if (path && platform::is_regular_readable(*path))
            return path;
    }
    return std::nullopt;
}

bool has_extension(std::string_view path, std::string_view ext)
{
    if (path.size() < ext.size())
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(path[path.size() - ext.size() + i])) != ext[i])
            return false;
    return true;
}

bool is_avatar_file(std::string_view path) { return has_extension(path, ".AVT"); }

std::string_view screen_picture(std::string_view file, bool avatar)
{
    std::string_view picture = file.substr(0, sauce_start(file));
    std::size_t end = avatar ? avatar_end_of_file(picture) : picture.find(ctrl_z);
    return picture.substr(0, end);
}

std::optional<std::string> read_screen_file(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::string bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed)
        return std::nullopt;
    bytes.resize(screen_picture(bytes, is_avatar_file(path)).size());
    return bytes;
}

} // namespace kit
