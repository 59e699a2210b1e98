// EXITINFO.BBS: forms by size, the field layout of each form, reading and writing back.
#include "door/kit/drop/exitinfo.hpp"

#include <algorithm>
#include <cstring>

#include "door/kit/session.hpp"

namespace kit {

namespace {

// Where the fields the session needs lie in each form; -1 where the form has none.
struct ExitinfoLayout {
    int attribute;      // Byte: bit 1 clear screen, 2 more prompt, 3 ANSI
    int attribute2;     // Byte: bit 1 AVATAR
    int security_level; // Word
    int elapsed;        // Integer: minutes used today
    int screen_length;  // Word
    int handle;         // String[35]
    int status_page;    // Byte
    int does_avatar;    // Boolean
    int rip_mode;       // Boolean
};

// The base record and its extension share the offsets up to 452; the medium form keeps the base
// record's user fields and adds Attrib2 at 317 and the RIP flag at 703 in its 2.8x records; the
// large form is a record of its own.
constexpr ExitinfoLayout base_layout{360, 392, 373, 387, 389, -1, -1, -1, -1};
constexpr ExitinfoLayout extended_layout{360, 392, 373, 387, 389, 929, -1, -1, -1};
constexpr ExitinfoLayout medium_layout{360, 317, 373, 387, 389, -1, -1, -1, 703};
constexpr ExitinfoLayout large_layout{675, -1, 691, 721, 723, 507, 2263, 2275, 2276};

// Records of the medium form up to this size are the older ones, without the later additions;
// the write-back of the medium form stays within it.
constexpr std::size_t medium_old_record = 644;
// The base record with its extension.
constexpr std::size_t extended_size = exitinfo_base_size + exitinfo_extension_size;

constexpr std::size_t handle_max = 35;
constexpr std::uint8_t attr_clear_screen = 0x02;
constexpr std::uint8_t attr_more_prompt = 0x04;
constexpr std::uint8_t attr_ansi = 0x08;
constexpr std::uint8_t attr2_avatar = 0x02;

ExitinfoLayout layout_for(ExitinfoForm form, std::size_t bytes_read)
{
    switch (form) {
    case ExitinfoForm::base: return base_layout;
    case ExitinfoForm::extended: return extended_layout;
    case ExitinfoForm::large: return large_layout;
    case ExitinfoForm::medium: break;
    }
    ExitinfoLayout l = medium_layout;
    if (bytes_read <= medium_old_record) {
        l.attribute2 = -1;
        l.rip_mode = -1;
    }
    return l;
}

// True when a field of `size` bytes at `offset` lies within the first `limit` bytes.
bool fits(int offset, std::size_t size, std::size_t limit)
{
    return offset >= 0 && static_cast<std::size_t>(offset) + size <= limit;
}

std::uint16_t get_word(std::span<const std::uint8_t> b, int off)
{
    return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

void put_word(std::vector<std::uint8_t>& b, int off, std::uint16_t v)
{
    b[off] = static_cast<std::uint8_t>(v & 0xFF);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A Pascal string: a length byte, then the characters (the length cut to the field's size).
std::string get_string(std::span<const std::uint8_t> b, int off, std::size_t max)
{
    std::size_t len = std::min<std::size_t>(b[off], max);
    return std::string(reinterpret_cast<const char*>(b.data()) + off + 1, len);
}

void put_string(std::vector<std::uint8_t>& b, int off, std::size_t max, const std::string& s)
{
    std::size_t len = std::min(s.size(), max);
    b[off] = static_cast<std::uint8_t>(len);
    std::memcpy(b.data() + off + 1, s.data(), len);
}

// The session values a field gives.
std::uint16_t screen_length_from(std::uint16_t raw) { return raw == 0 ? screen_length_default : raw; }
int status_page_from(std::uint8_t raw) { return raw <= 8 ? raw : 0; }

std::uint8_t with_bit(std::uint8_t byte, std::uint8_t bit, bool on)
{
    return static_cast<std::uint8_t>(on ? (byte | bit) : (byte & ~bit));
}

} // namespace

std::optional<ExitinfoForm> exitinfo_form(std::size_t size)
{
    if (size >= exitinfo_large_size) return ExitinfoForm::large;
    if (size >= extended_size) return ExitinfoForm::extended;
    if (size > exitinfo_base_size) return ExitinfoForm::medium;
    if (size >= exitinfo_min_size) return ExitinfoForm::base;
    return std::nullopt;
}

std::size_t exitinfo_read_size(ExitinfoForm form, std::size_t file_size)
{
    switch (form) {
    case ExitinfoForm::large: return exitinfo_large_size;
    case ExitinfoForm::extended: return extended_size;
    case ExitinfoForm::medium: return std::min(exitinfo_medium_read_max, file_size);
    case ExitinfoForm::base: break;
    }
    return file_size;
}

std::size_t exitinfo_write_size(ExitinfoForm form, std::size_t bytes_read)
{
    switch (form) {
    case ExitinfoForm::large: return std::min(exitinfo_large_size, bytes_read);
    case ExitinfoForm::extended: return std::min(extended_size, bytes_read);
    case ExitinfoForm::medium: return std::min(medium_old_record, bytes_read);
    case ExitinfoForm::base: break;
    }
    return bytes_read;
}

bool read_exitinfo(std::span<const std::uint8_t> b, ExitinfoFields& f, Session& s)
{
    auto form = exitinfo_form(b.size());
    if (!form)
        return false;
    f = ExitinfoFields{};
    f.form = *form;
    f.bytes_read = b.size();
    const ExitinfoLayout l = layout_for(f.form, b.size());
    const std::size_t n = b.size();

    if (fits(l.attribute, 1, n)) f.attribute = b[l.attribute];
    if (fits(l.attribute2, 1, n)) f.attribute2 = b[l.attribute2];
    if (fits(l.security_level, 2, n)) f.security_level = get_word(b, l.security_level);
    if (fits(l.elapsed, 2, n)) f.elapsed = static_cast<std::int16_t>(get_word(b, l.elapsed));
    if (fits(l.screen_length, 2, n)) f.screen_length = get_word(b, l.screen_length);
    if (fits(l.handle, handle_max + 1, n)) f.handle = get_string(b, l.handle, handle_max);
    if (fits(l.status_page, 1, n)) f.status_page = b[l.status_page];
    if (fits(l.does_avatar, 1, n)) f.does_avatar = b[l.does_avatar] != 0;
    if (fits(l.rip_mode, 1, n)) f.rip_mode = b[l.rip_mode] != 0;

    if (f.attribute) {
        s.ansi_enabled = (*f.attribute & attr_ansi) != 0;
        s.screen_clearing = (*f.attribute & attr_clear_screen) != 0;
        s.page_pausing = (*f.attribute & attr_more_prompt) != 0;
    }
    if (f.does_avatar)
        s.avatar_enabled = *f.does_avatar;
    else if (f.attribute2)
        s.avatar_enabled = (*f.attribute2 & attr2_avatar) != 0;
    if (f.rip_mode)
        s.rip_enabled = *f.rip_mode;
    if (f.security_level) s.security_level = *f.security_level;
    if (f.screen_length) s.screen_length = screen_length_from(*f.screen_length);
    if (f.handle) s.user_alias = *f.handle;
    if (f.status_page) s.status_page = status_page_from(*f.status_page);
    return true;
}

void write_exitinfo(const ExitinfoFields& f, const Session& s, std::vector<std::uint8_t>& image)
{
    const ExitinfoLayout l = layout_for(f.form, f.bytes_read);
    const std::size_t limit = std::min(exitinfo_write_size(f.form, f.bytes_read), image.size());

    if (f.attribute && fits(l.attribute, 1, limit)) {
        std::uint8_t a = *f.attribute;
        a = with_bit(a, attr_ansi, s.ansi_enabled);
        a = with_bit(a, attr_clear_screen, s.screen_clearing);
        a = with_bit(a, attr_more_prompt, s.page_pausing);
        image[l.attribute] = a;
    }
    if (f.attribute2 && !f.does_avatar && fits(l.attribute2, 1, limit))
        image[l.attribute2] = with_bit(*f.attribute2, attr2_avatar, s.avatar_enabled);
    if (f.security_level && fits(l.security_level, 2, limit) && s.security_level != *f.security_level)
        put_word(image, l.security_level, s.security_level);
    if (f.elapsed && fits(l.elapsed, 2, limit) && s.time_used_adjust != 0) {
        int used = std::clamp(*f.elapsed + s.time_used_adjust, -32768, 32767);
        put_word(image, l.elapsed, static_cast<std::uint16_t>(static_cast<std::int16_t>(used)));
    }
    if (f.screen_length && fits(l.screen_length, 2, limit) &&
        s.screen_length != screen_length_from(*f.screen_length))
        put_word(image, l.screen_length, s.screen_length);
    if (f.handle && fits(l.handle, handle_max + 1, limit) && s.user_alias != *f.handle)
        put_string(image, l.handle, handle_max, s.user_alias);
    if (f.status_page && fits(l.status_page, 1, limit) && s.status_page != status_page_from(*f.status_page))
        image[l.status_page] = static_cast<std::uint8_t>(std::clamp(s.status_page, 0, 255));
    if (f.does_avatar && fits(l.does_avatar, 1, limit) && s.avatar_enabled != *f.does_avatar)
        image[l.does_avatar] = s.avatar_enabled ? 1 : 0;
    if (f.rip_mode && fits(l.rip_mode, 1, limit) && s.rip_enabled != *f.rip_mode)
        image[l.rip_mode] = s.rip_enabled ? 1 : 0;
}

} // namespace kit
