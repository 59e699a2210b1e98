// EXITINFO.BBS: the binary exit-information record in its four forms, told apart by the file's
// size. Only the fields the session needs are read, and only those are written back, in place,
// within the bytes that were read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit {

struct Session;

enum class ExitinfoForm {
    base,      // 452..476 bytes: the record common to both families
    medium,    // 477..1492 bytes: the base record with the 2.75 and 2.8x additions of the other family
    extended,  // 1493..2362 bytes: 476-byte base record and its 1017-byte extension
    large,     // 2363 bytes or more: the 2.x record of 2363 bytes
};

// Sizes of the records, in bytes.
inline constexpr std::size_t exitinfo_min_size = 452;         // the smallest usable record
inline constexpr std::size_t exitinfo_base_size = 476;        // the base record in full
inline constexpr std::size_t exitinfo_extension_size = 1017;  // the extension after the base record
inline constexpr std::size_t exitinfo_medium_read_max = 902;  // the most read of the medium form
inline constexpr std::size_t exitinfo_large_size = 2363;      // the large form; no form reads more

// The form for a file of this size; nullopt when it is too small.
std::optional<ExitinfoForm> exitinfo_form(std::size_t file_size);
// How many bytes of a file of this size are read.
std::size_t exitinfo_read_size(ExitinfoForm form, std::size_t file_size);
// How many of the bytes read may be written back (never more than were read).
std::size_t exitinfo_write_size(ExitinfoForm form, std::size_t bytes_read);

// The fields read, as the record held them, so that the write-back can tell which the session
// changed. A field the form does not carry, or that lies beyond the bytes read, is absent.
struct ExitinfoFields {
    ExitinfoForm form = ExitinfoForm::base;
    std::size_t bytes_read = 0;
    std::optional<std::uint8_t> attribute;      // Attribute: bit 1 clear screen, 2 more prompt, 3 ANSI
    std::optional<std::uint8_t> attribute2;     // Attribute2: bit 1 AVATAR (base, extended, medium 2.8x)
    std::optional<std::uint16_t> security_level;
    std::optional<std::int16_t> elapsed;        // minutes used today before this call
    std::optional<std::uint16_t> screen_length;
    std::optional<std::string> handle;          // the caller's alias (extended, large)
    std::optional<std::uint8_t> status_page;    // the status-line page shown first (large)
    std::optional<bool> does_avatar;            // the session runs AVATAR (large)
    std::optional<bool> rip_mode;               // the session runs RIP (medium 2.8x, large)
};

// Reads the fields of `bytes` (the bytes read from the file) into `fields` and the session values
// they carry into `session`: terminal flags, security level, screen length, alias, status page.
// False when the record is too small.
bool read_exitinfo(std::span<const std::uint8_t> bytes, ExitinfoFields& fields, Session& session);

// Writes the session's current values into `image` (the whole file as it is now) over the fields
// that were read, within the first exitinfo_write_size bytes. A field is written only when its
// value changed, so a session that changed nothing leaves every byte as it was.
// `time_used_adjust` is added to the minutes used today.
void write_exitinfo(const ExitinfoFields& fields, const Session& session, std::vector<std::uint8_t>& image);

} // namespace kit
