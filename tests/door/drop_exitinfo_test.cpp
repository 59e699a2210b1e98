// EXITINFO.BBS in its four forms by size, read with the DORINFO1.DEF beside it, and written back
// in place: only the fields read, only within the bytes the form writes back.
#include <gtest/gtest.h>

#include <cstring>

#include "door/kit/drop/drop_files.hpp"
#include "door/kit/drop/exitinfo.hpp"
#include "door/kit/kit_state.hpp"
#include "platform/files.hpp"
#include "support/drop_cases.hpp"
#include "support/drop_dir.hpp"
#include "support/failing_files.hpp"

namespace {

using drop_test::fixture;
using drop_test::read_file;
using drop_test::write_file;

// Field offsets as the BBS programs lay them out.
struct Offsets {
    // An offset of -1 means the form has no such field. The attribute, security, elapsed and
    // screen offsets are real in all three tables below, so the tests may index with them
    // directly; the others need a check first.
    int attribute, attribute2, security, elapsed, screen, handle, status, avatar, rip;
};
// Used for two size ranges: below 477 bytes, where a handle at 929 lies past the end, and 1493 to
// 2362, where it fits. AVATAR has no byte of its own here; it is bit 0x02 of attribute2.
constexpr Offsets small_record{360, 392, 373, 387, 389, 929, -1, -1, -1};
// RIP at 703 lies inside the 902 bytes read from this form but beyond the 644 written back, so it
// can be read and never stored.
constexpr Offsets medium_record{360, 317, 373, 387, 389, -1, -1, -1, 703};
// AVATAR and RIP are whole bytes here, not bits, so attribute2 is absent.
constexpr Offsets large_record{675, -1, 691, 721, 723, 507, 2263, 2275, 2276};

// Low byte first: 300 is stored as 0x2C, 0x01. There is no bounds check, so the caller must know
// that off + 1 is inside the string.
void put_word(std::string& b, int off, int v)
{
    b[off] = static_cast<char>(v & 0xFF);
    b[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}
int get_word(const std::string& b, int off)
{
    // The casts to an unsigned byte stop a char of 0x80 or more from being sign-extended and
    // spoiling the high half.
    return static_cast<std::uint8_t>(b[off]) | (static_cast<std::uint8_t>(b[off + 1]) << 8);
}

// A record of `size` bytes as a BBS writes it: the caller's fields set, the rest a pattern, so
// that a byte written by mistake shows.
std::string make_record(std::size_t size)
{
    std::string b(size, '\0');
    // Byte 400, for example, becomes 2803 & 0xFF = 0xF3. Neighbouring bytes always differ, so a
    // write that is off by one place shows as well.
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    // The small layout is the fallback for both remaining ranges, under 477 and 1493 to 2362.
    const Offsets& o = size >= 2363 ? large_record : (size >= 477 && size < 1493) ? medium_record : small_record;
    // Skips absent fields and those past the end, so a medium record of 700 bytes gets no RIP byte
    // at 703. The sign is tested first because -1 cast to size_t would be huge.
    auto set = [&](int off, char v) { if (off >= 0 && static_cast<std::size_t>(off) < size) b[off] = v; };
    set(o.attribute, 0x0E);  // clear screen, more prompt, ANSI
    set(o.attribute2, 0x03); // hot keys, AVATAR
    // Both bytes of a word must fit. These guards let the tests ask for a record of 0 bytes.
    if (static_cast<std::size_t>(o.security + 2) <= size) put_word(b, o.security, 100);
    if (static_cast<std::size_t>(o.elapsed + 2) <= size) put_word(b, o.elapsed, 30);
    if (static_cast<std::size_t>(o.screen + 2) <= size) put_word(b, o.screen, 25);
    // The handle takes 36 bytes, a length byte and up to 35 characters. After "Johnny" the pattern
    // remains, so a reader that ignores the length picks up junk.
    if (o.handle >= 0 && static_cast<std::size_t>(o.handle + 36) <= size) {
        b[o.handle] = 6;
        std::memcpy(b.data() + o.handle + 1, "Johnny", 6);
    }
    set(o.status, 2);
    set(o.avatar, 1);
    set(o.rip, 1);
    return b;
}

class Exitinfo : public ::testing::Test {
protected:
    drop_test::CleanEnvironment env;
    drop_test::CurrentTempDir dir;
    kit::Kit kit;
};

struct SizeCase {
    std::size_t size;
    drop_test::SessionValues record; // what the record gives
    int status_page;
    // Bytes of the file the kit keeps after reading, which is less than the file size once a
    // form's own limit is passed.
    std::size_t read;
};

using kit::DropFileType;
// Sizes sit on both sides of each boundary: 476/477, 1492/1493 and 2362/2363. A file longer than
// its form is cut on reading, 1492 to 902 and 4000 to 2363. At 2362 bytes offset 2263 is inside
// the file, yet status_page stays 0 because only the large form has that field.
const SizeCase size_cases[] = {
    {452, {.type = DropFileType::exitinfo_base, .alias = "", .avatar = true, .rip = false}, 0, 452},
    {476, {.type = DropFileType::exitinfo_base, .alias = "", .avatar = true, .rip = false}, 0, 476},
    {477, {.type = DropFileType::exitinfo_medium, .alias = "", .avatar = false, .rip = false}, 0, 477},
    {700, {.type = DropFileType::exitinfo_medium, .alias = "", .avatar = true, .rip = false}, 0, 700},
    {1492, {.type = DropFileType::exitinfo_medium, .alias = "", .avatar = true, .rip = true}, 0, 902},
    {1493, {.type = DropFileType::exitinfo_ext, .alias = "Johnny", .avatar = true, .rip = false}, 0, 1493},
    {2362, {.type = DropFileType::exitinfo_ext, .alias = "Johnny", .avatar = true, .rip = false}, 0, 1493},
    {2363, {.type = DropFileType::exitinfo_large, .alias = "Johnny", .avatar = true, .rip = true}, 2, 2363},
    {4000, {.type = DropFileType::exitinfo_large, .alias = "Johnny", .avatar = true, .rip = true}, 2, 2363},
};

TEST_F(Exitinfo, FormsBySizeWithDorinfo1)
{
    // DORINFO1.DEF's values replace the record's; the screen length is the record's.
    const drop_test::SessionValues from_dorinfo{.file_name = "./EXITINFO.BBS", .user = "Jane Doe",
                                                .system = "THE ZANIBUS BOARD", .speed = 38400, .security = 100,
                                                .minutes = 45, .screen = 25};
    for (const SizeCase& c : size_cases) {
        SCOPED_TRACE(c.size);
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        write_file("EXITINFO.BBS", make_record(c.size));
        write_file("DORINFO1.DEF", fixture("DORINFO1.DEF"));
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        EXPECT_EQ(k.drop.exitinfo.size(), c.read);
        EXPECT_EQ(k.session.status_page, c.status_page);
        drop_test::expect_values(k, c.record);
        drop_test::expect_values(k, from_dorinfo);
    }
}

TEST_F(Exitinfo, TooSmallOrWithoutACompleteDorinfo1)
{
    struct Case {
        const char* what;
        std::size_t size;
        const char* dorinfo; // nullptr: none
        const char* error_part;
    };
    const std::string dorinfo = fixture("DORINFO1.DEF");
    const std::string short_dorinfo = dorinfo.substr(0, dorinfo.find("100\r\n"));
    const std::string empty;
    const Case cases[] = {
        {"451 bytes", 451, dorinfo.c_str(), "451 bytes"},
        {"empty", 0, dorinfo.c_str(), "0 bytes"},
        {"no DORINFO1.DEF (452)", 452, nullptr, "DORINFO1.DEF"},
        {"no DORINFO1.DEF (1493)", 1493, nullptr, "DORINFO1.DEF"},
        {"no DORINFO1.DEF (2363)", 2363, nullptr, "DORINFO1.DEF"},
        {"short DORINFO1.DEF (476)", 476, short_dorinfo.c_str(), "line 11"},
        {"short DORINFO1.DEF (477)", 477, short_dorinfo.c_str(), "line 11"},
        {"short DORINFO1.DEF (2362)", 2362, short_dorinfo.c_str(), "line 11"},
        {"empty DORINFO1.DEF", 2363, empty.c_str(), "line 1"},
    };
    for (const Case& c : cases) {
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        write_file("EXITINFO.BBS", make_record(c.size));
        if (c.dorinfo)
            write_file("DORINFO1.DEF", c.dorinfo);
        EXPECT_FALSE(kit::read_drop_file(k.session, k.drop, k.config)) << c.what;
        EXPECT_NE(k.drop.error.find(c.error_part), std::string::npos) << c.what << ": " << k.drop.error;
    }
}

TEST_F(Exitinfo, Dorinfo1FoundInLowerCaseBesideIt)
{
    write_file("exitinfo.bbs", make_record(2363));
    write_file("dorinfo1.def", fixture("DORINFO1.DEF"));
    ASSERT_TRUE(kit::read_drop_file(kit.session, kit.drop, kit.config)) << kit.drop.error;
    EXPECT_EQ(kit.session.drop_file_type, kit::DropFileType::exitinfo_large);
}

TEST_F(Exitinfo, NodeDorinfoIsNotTheOneReadWithIt)
{
    // Node 3: DORINFO3.DEF is a different caller; the record is read with DORINFO1.DEF.
    kit.session.node_number = 3;
    write_file("EXITINFO.BBS", make_record(476));
    write_file("DORINFO1.DEF", fixture("DORINFO1.DEF"));
    write_file("DORINFO3.DEF", fixture("DORINFOC.DEF"));
    ASSERT_TRUE(kit::read_drop_file(kit.session, kit.drop, kit.config)) << kit.drop.error;
    EXPECT_EQ(kit.session.user_name, "Jane Doe");
}

TEST_F(Exitinfo, UnchangedSessionLeavesEveryByte)
{
    for (const SizeCase& c : size_cases) {
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        const std::string record = make_record(c.size);
        write_file("EXITINFO.BBS", record);
        write_file("DORINFO1.DEF", fixture("DORINFO1.DEF"));
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files));
        EXPECT_EQ(read_file("EXITINFO.BBS"), record) << c.size;
        EXPECT_EQ(read_file("DORINFO1.DEF"), fixture("DORINFO1.DEF"));
    }
}

TEST_F(Exitinfo, WrittenBackOnlyWithinTheFormsBytes)
{
    struct Case {
        std::size_t size;
        Offsets o;
        std::size_t written; // bytes the form may write
    };
    const Case cases[] = {
        {452, small_record, 452},   {476, small_record, 476},    {477, medium_record, 477},
        {1492, medium_record, 644}, {1493, small_record, 1493},  {2362, small_record, 1493},
        {2363, large_record, 2363}, {4000, large_record, 2363},
    };
    for (const Case& c : cases) {
        drop_test::CurrentTempDir sub;
        kit::Kit k;
        const std::string record = make_record(c.size);
        write_file("EXITINFO.BBS", record);
        write_file("DORINFO1.DEF", fixture("DORINFO1.DEF"));
        ASSERT_TRUE(kit::read_drop_file(k.session, k.drop, k.config)) << k.drop.error;
        // The end of a session locked out by the sysop, who had also taken five minutes away.
        k.session.security_level = 0;
        k.session.time_used_adjust = 5;
        k.session.ansi_enabled = false;
        k.session.avatar_enabled = !k.session.avatar_enabled;
        k.session.rip_enabled = !k.session.rip_enabled;
        k.session.screen_length = 40;
        ASSERT_TRUE(kit::write_back_drop_file(k.session, k.drop, k.files));
        const std::string out = read_file("EXITINFO.BBS");
        ASSERT_EQ(out.size(), record.size()) << c.size;
        for (std::size_t i = c.written; i < out.size(); ++i)
            ASSERT_EQ(out[i], record[i]) << c.size << ": byte " << i << " beyond the bytes written back";
        EXPECT_EQ(get_word(out, c.o.security), 0) << c.size;
        EXPECT_EQ(get_word(out, c.o.elapsed), 35) << c.size;
        EXPECT_EQ(get_word(out, c.o.screen), 40) << c.size;
        EXPECT_EQ(out[c.o.attribute], 0x06) << c.size; // ANSI bit off, the others kept
        // Every byte that is not one of the fields is as it was.
        std::vector<bool> field(out.size(), false);
        for (int off : {c.o.attribute, c.o.attribute2, c.o.status, c.o.avatar, c.o.rip})
            if (off >= 0 && static_cast<std::size_t>(off) < out.size()) field[off] = true;
        for (int off : {c.o.security, c.o.elapsed, c.o.screen})
            field[off] = field[off + 1] = true;
        for (std::size_t i = 0; i < c.written; ++i) {
            if (!field[i]) {
                ASSERT_EQ(out[i], record[i]) << c.size << ": byte " << i;
            }
        }
    }
}

TEST_F(Exitinfo, RipOfTheMediumFormIsReadButNotWrittenBack)
{
    const std::string record = make_record(1000);
    write_file("EXITINFO.BBS", record);
    write_file("DORINFO1.DEF", fixture("DORINFO1.DEF"));
    ASSERT_TRUE(kit::read_drop_file(kit.session, kit.drop, kit.config)) << kit.drop.error;
    EXPECT_TRUE(kit.session.rip_enabled);
    kit.session.rip_enabled = false;
    kit.session.avatar_enabled = false;
    ASSERT_TRUE(kit::write_back_drop_file(kit.session, kit.drop, kit.files));
    const std::string out = read_file("EXITINFO.BBS");
    EXPECT_EQ(out[703], 1);
    EXPECT_EQ(out[317], 0x01); // the AVATAR bit of Attrib2 lies within the 644 bytes
}

TEST_F(Exitinfo, MissingOrUnwritableAtTheEnd)
{
    const std::string record = make_record(2363);
    write_file("EXITINFO.BBS", record);
    write_file("DORINFO1.DEF", fixture("DORINFO1.DEF"));
    ASSERT_TRUE(kit::read_drop_file(kit.session, kit.drop, kit.config)) << kit.drop.error;
    kit.session.security_level = 0;

    kit.files = testing_files::failing_files(1, true); // every file call fails
    EXPECT_FALSE(kit::write_back_drop_file(kit.session, kit.drop, kit.files));
    EXPECT_NE(kit.drop.error.find("EXITINFO.BBS: not written back"), std::string::npos) << kit.drop.error;
    kit.files = kit::platform::real_file_system();
    EXPECT_EQ(read_file("EXITINFO.BBS"), record);

    ::unlink("EXITINFO.BBS");
    EXPECT_FALSE(kit::write_back_drop_file(kit.session, kit.drop, kit.files));
    EXPECT_NE(::access("EXITINFO.BBS", F_OK), 0) << "nothing is created";
}

// Works on bytes in memory, without files or the fixture. With 0xFF everywhere the handle's length
// byte claims 255 characters, far more than its field holds, and each word is 0xFFFF, which must
// survive the trip through the session.
TEST(ExitinfoRecord, AnySizeReadsWithoutFault)
{
    // Every size from 0 to a little over the large form, of bytes all 0xFF.
    for (std::size_t size = 0; size <= 2400; ++size) {
        std::vector<std::uint8_t> bytes(size, 0xFF);
        kit::ExitinfoFields fields;
        kit::Session s;
        bool ok = kit::read_exitinfo(bytes, fields, s);
        EXPECT_EQ(ok, size >= 452) << size;
        if (ok) {
            // The writer changes an existing image in place, so it starts from a copy of the
            // input; an untouched session must then give the same bytes back.
            std::vector<std::uint8_t> image = bytes;
            kit::write_exitinfo(fields, s, image);
            EXPECT_EQ(image, bytes) << size;
        }
    }
}

} // namespace
