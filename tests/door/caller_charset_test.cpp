// The caller's character set: both directions of the CP437 / UTF-8 conversion as one table, the
// controls of each stream, characters split across reads, the Auto probe against terminals that
// decode as UTF-8 or CP437, and the charset on the status line.
#include <gtest/gtest.h>

#include <iconv.h>

#include "door/kit/kit_state.hpp"
#include "door/kit/services/log_file.hpp"
#include "door/kit/screen/status_line.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/services/send.hpp"
#include "door/kit/start/start.hpp"
#include "platform/charset.hpp"
#include "kit_fixture.hpp"
#include "support/limits_fixture.hpp"

namespace {

using kit::platform::CallerStream;
using kit::platform::CharsetState;

std::string encode(CallerStream stream, std::string_view bytes)
{
    CharsetState cs;
    cs.utf8 = true;
    cs.stream = stream;
    std::string out;
    kit::platform::charset_encode(cs, bytes, out);
    return out;
}

// The same bytes given one at a time, as a write split anywhere would bring them.
std::string encode_bytewise(CallerStream stream, std::string_view bytes)
{
    CharsetState cs;
    cs.utf8 = true;
    cs.stream = stream;
    std::string out;
    for (char c : bytes)
        kit::platform::charset_encode(cs, std::string_view(&c, 1), out);
    return out;
}

std::string decode(CharsetState& cs, std::string_view bytes)
{
    std::vector<std::uint8_t> out(bytes.size() + 1);
    std::size_t n = kit::platform::charset_decode(
        cs, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, out.data());
    return std::string(out.begin(), out.begin() + static_cast<long>(n));
}

std::string decode(std::string_view bytes)
{
    CharsetState cs;
    cs.utf8 = true;
    return decode(cs, bytes);
}

// One CP437 byte, what a UTF-8 caller is sent for it in an ANSI stream, and the key that
// typing that character gives the door.
struct Glyph {
    std::uint8_t cp437;
    const char* utf8;
    std::uint8_t key;
};

const Glyph glyphs[] = {
    {'A', "A", 'A'},
    {0x84, "ä", 0x84}, {0x94, "ö", 0x94}, {0x81, "ü", 0x81}, {0x8E, "Ä", 0x8E},
    {0x99, "Ö", 0x99}, {0x9A, "Ü", 0x9A}, {0xE1, "ß", 0xE1}, {0x82, "é", 0x82},
    {0x9B, "¢", 0x9B}, {0x9C, "£", 0x9C}, {0x9E, "₧", 0x9E}, {0xE6, "µ", 0xE6},
    {0xB0, "░", 0xB0}, {0xB1, "▒", 0xB1}, {0xB2, "▓", 0xB2}, {0xDB, "█", 0xDB},
    {0xDC, "▄", 0xDC}, {0xDF, "▀", 0xDF}, {0xC4, "─", 0xC4}, {0xCD, "═", 0xCD},
    {0xC9, "╔", 0xC9}, {0xBB, "╗", 0xBB}, {0xC8, "╚", 0xC8}, {0xBC, "╝", 0xBC},
    {0xBA, "║", 0xBA}, {0xB3, "│", 0xB3}, {0xFE, "■", 0xFE}, {0xFA, "·", 0xFA},
    {0xF9, "∙", 0xF9}, {0xF8, "°", 0xF8}, {0xFF, "\u00a0", 0xFF}, {0xE3, "π", 0xE3},
    // Pictures of the control range: shown as glyphs, but never typed back as a control.
    {0x01, "☺", '?'}, {0x02, "☻", '?'}, {0x03, "♥", '?'}, {0x04, "♦", '?'},
    {0x00, " ", ' '}, {0x0F, "☼", '?'}, {0x10, "►", '?'}, {0x11, "◄", '?'},
    {0x16, "▬", '?'}, {0x19, "↓", '?'}, {0x1A, "→", '?'}, {0x1E, "▲", '?'},
    {0x1F, "▼", '?'}, {0x7F, "⌂", '?'},
};

TEST(CallerCharset, EveryGlyphBothWays)
{
    for (const Glyph& g : glyphs) {
        SCOPED_TRACE(g.utf8);
        std::string byte(1, static_cast<char>(g.cp437));
        EXPECT_EQ(encode(CallerStream::ansi, byte), g.utf8);
        EXPECT_EQ(decode(g.utf8), std::string(1, static_cast<char>(g.key)));
    }
}

TEST(CallerCharset, TypedCharactersWithoutACp437FormAreOneQuestionMark)
{
    struct Typed {
        const char* utf8;
        const char* keys;
    } typed[] = {
        {"€", "?"},            // three bytes, one key
        {"♀", "?"},            // the picture of FF
        {"😀", "?"},           // four bytes
        {"β", "\xe1"},         // the Greek letter, drawn like sharp s
        {"a€b", "a?b"},
        {"\xc3", ""},          // incomplete: waits for the rest
        {"\xa4", "?"},         // a continuation byte on its own
        {"\xc3" "a", "?a"},    // broken off by a plain byte
        {"\xc0\xaf", "??"},    // an overlong slash
        {"\xed\xa0\x80", "?"}, // a surrogate
        {"\xf4\x90\x80\x80", "?"}, // beyond Unicode
        {"\x1b\r\x03", "\x1b\r\x03"}, // ESC, CR and Ctrl-C stay what they are
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.utf8);
        EXPECT_EQ(decode(t.utf8), t.keys);
    }
}

TEST(CallerCharset, ACharacterSplitAcrossReadsIsOneKey)
{
    CharsetState cs;
    cs.utf8 = true;
    EXPECT_EQ(decode(cs, "x\xc3"), "x");
    EXPECT_EQ(decode(cs, "\xa4"), "\x84");
    EXPECT_EQ(decode(cs, "\xe2\x82"), "");
    EXPECT_EQ(decode(cs, "\xac" "a"), "?a");
    // A sequence broken off at the start of the next read needs the one spare place.
    EXPECT_EQ(decode(cs, "\xc3"), "");
    EXPECT_EQ(decode(cs, "\r"), "?\r");
}

TEST(CallerCharset, Cp437PassesEveryByteAsItIs)
{
    // (In this order no two bytes form a UTF-8 sequence.)
    CharsetState cs; // utf8 off: the default
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string out;
    kit::platform::charset_encode(cs, all, out);
    EXPECT_EQ(out, all);
    EXPECT_EQ(decode(cs, all), all);
}

// Behind a BBS that converts only the door's output, a UTF-8 caller's typed character arrives as
// its UTF-8 bytes, together in one read: one key in CP437 too. A CP437 terminal's own keys come
// a byte a read, and bytes that do not form a whole sequence pass as they are.
TEST(CallerCharset, Cp437TakesAWholeUtf8SequenceInOneReadAsOneKey)
{
    struct Read { const char* bytes; std::string keys; };
    const Read reads[] = {
        {"\xc3\xa4", "\x84"},                 // ä
        {"\xe2\x82\xac", "?"},                // € has no CP437 form
        {"\xf0\x9f\x98\x80", "?"},            // an emoji, four bytes
        {"a\xc3\xa4\xc3\xb6" "b", "a\x84\x94" "b"}, // äö between letters
        {"\xe2\x94\x80", "\xc4"},             // ─
        {"\x84", "\x84"},                     // a CP437 terminal's ä
        {"\xc3", "\xc3"},                     // a lead byte alone: a CP437 key (├)
        {"\xc3(", "\xc3("},                   // no continuation
        {"\xc0\x80", "\xc0\x80"},             // overlong: no character
        {"\xed\xa0\x80", "\xed\xa0\x80"},    // a surrogate: no character
        {"\xe2\x82", "\xe2\x82"},             // cut short
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(testing::PrintToString(std::string(r.bytes)));
        CharsetState cs;
        EXPECT_EQ(decode(cs, r.bytes), r.keys);
    }
}

// The upper half agrees with the C library's own IBM437 table.
TEST(CallerCharset, UpperHalfAsTheSystemsIbm437Table)
{
    iconv_t cd = ::iconv_open("UTF-8", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "no IBM437 in this C library";
    for (int b = 0x80; b < 0x100; ++b) {
        char in = static_cast<char>(b), out[8] = {};
        char *ip = &in, *op = out;
        std::size_t il = 1, ol = sizeof out;
        ASSERT_NE(::iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1));
        EXPECT_EQ(kit::platform::cp437_glyph_utf8(static_cast<std::uint8_t>(b)),
                  std::string(out, static_cast<std::size_t>(op - out)))
            << "byte " << b;
    }
    ::iconv_close(cd);
}

struct StreamCase {
    const char* what;
    CallerStream stream;
    std::string in;
    std::string out;
};

const StreamCase stream_cases[] = {
    {"ANSI colour, frame, line end", CallerStream::ansi, "\x1b[0;1;33m\xc9\xcd\xbb\r\n",
     "\x1b[0;1;33m╔═╗\r\n"},
    {"ANSI cursor move and erase", CallerStream::ansi, "\x1b[19;70H\x1b[K\xfe", "\x1b[19;70H\x1b[K■"},
    {"ANSI: BEL, BS, TAB, FF pass", CallerStream::ansi, "\a\b\t\f", "\a\b\t\f"},
    {"ANSI: AVATAR bytes are pictures", CallerStream::ansi, "\x16\x01\x1e\x19\xcd\x05",
     "▬☺▲↓═♣"},
    {"ANSI: a private sequence passes", CallerStream::ansi, "\x1b[?25l\x01", "\x1b[?25l☺"},
    {"ANSI: a broken sequence ends at a glyph", CallerStream::ansi, "\x1b[1\xb0", "\x1b[1░"},
    {"ANSI: ESC and a letter", CallerStream::ansi, "\x1bM\x03", "\x1bM♥"},
    {"ANSI: DEL is the house", CallerStream::ansi, "\x7f", "⌂"},
    {"AVATAR colour with an attribute that looks like a control", CallerStream::avatar,
     "\x16\x01\x1e\xb0", "\x16\x01\x1e░"},
    {"AVATAR cursor to row 13 column 10", CallerStream::avatar, "\x16\x08\x0d\x0a\x01",
     "\x16\x08\x0d\x0a☺"},
    {"AVATAR repeat passes with its character and count", CallerStream::avatar,
     "\x19\xcd\x10\x03", "\x19\xcd\x10♥"},
    {"AVATAR clear screen", CallerStream::avatar, "\x0c\xdb", "\x0c█"},
    {"AVATAR scroll area: five arguments", CallerStream::avatar,
     "\x16\x0a\x01\x02\x03\x04\x05\x06", "\x16\x0a\x01\x02\x03\x04\x05♠"},
    {"AVATAR fill area with a glyph argument", CallerStream::avatar,
     "\x16\x0d\x1f\xb1\x05\x0a\xb1", "\x16\x0d\x1f\xb1\x05\x0a▒"},
    {"AVATAR pattern repeat", CallerStream::avatar, "\x16\x19\x02\xc4\x01\x05\xc4",
     "\x16\x19\x02\xc4\x01\x05─"},
    {"AVATAR commands without arguments", CallerStream::avatar, "\x16\x02\x16\x07\x10",
     "\x16\x02\x16\x07►"},
    {"AVATAR terminals take ANSI too", CallerStream::avatar, "\x1b[2J\x1b[H\xdc", "\x1b[2J\x1b[H▄"},
    {"RIP: the script below 0x80 as it is", CallerStream::rip, "!|c0F\x01|T\x02\\\r\n\xb0",
     "!|c0F\x01|T\x02\\\r\n░"},
};

TEST(CallerCharset, ControlsOfEachStreamPassAndGlyphsAreConverted)
{
    for (const StreamCase& c : stream_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encode(c.stream, c.in), c.out);
        EXPECT_EQ(encode_bytewise(c.stream, c.in), c.out);
    }
}

// ---- the Auto probe, against a caller's terminal that really decodes -------------------------

struct ProbeCase {
    const char* what;
    kit::CallerCharset setting;
    testing_door::Decoding terminal;
    bool answers;        // the terminal answers ESC[6n
    bool ansi_from_drop; // the drop file already said ANSI: no ANSI query
    bool probe_sent;
    bool utf8;
};

const ProbeCase probe_cases[] = {
    {"Auto, UTF-8 terminal", kit::CallerCharset::automatic, testing_door::Decoding::utf8, true, false, true, true},
    {"Auto, CP437 terminal", kit::CallerCharset::automatic, testing_door::Decoding::cp437, true, false, true, false},
    {"Auto, silent terminal", kit::CallerCharset::automatic, testing_door::Decoding::utf8, false, false, false, false},
    {"Auto, ANSI from the drop file", kit::CallerCharset::automatic, testing_door::Decoding::utf8, true, true, true, true},
    {"Auto, ANSI from the drop file, CP437 terminal", kit::CallerCharset::automatic, testing_door::Decoding::cp437, true, true, true, false},
    {"UTF-8, silent terminal", kit::CallerCharset::utf8, testing_door::Decoding::utf8, false, false, false, true},
    {"CP437, UTF-8 terminal", kit::CallerCharset::cp437, testing_door::Decoding::utf8, true, false, false, false},
};

TEST(CallerCharset, AutoProbeFindsWhatTheTerminalDecodes)
{
    for (const ProbeCase& c : probe_cases) {
        SCOPED_TRACE(c.what);
        testing_door::KitOnPty k;
        k.pty.master.emulate(c.terminal);
        k.pty.master.answer_cursor_query = c.answers;
        k.kit.config.caller_charset = c.setting;
        k.kit.session.ansi_enabled = c.ansi_from_drop;
        kit::detect_terminal(k.kit);
        EXPECT_EQ(k.kit.session.caller_utf8, c.utf8);
        EXPECT_EQ(k.kit.channel.charset.utf8, c.utf8);
        std::string seen = k.received();
        EXPECT_EQ(seen.find("\xc2\xa2") != std::string::npos, c.probe_sent);
        // Whatever the probe drew is wiped: the row where it stood is blank again.
        const testing_door::EmulatedTerminal& t = *k.pty.master.terminal;
        EXPECT_EQ(t.row_text(1), std::string(80, ' '));
        // Nothing of the replies is left as keys.
        EXPECT_EQ(kit::wait_key_for(k.kit, 0), -1);
        // What follows reaches the terminal as the glyph it is.
        kit::send_remote(k.kit, "\x1b[5;1H\xc9\xcd\xbb \x84");
        k.received();
        std::u32string row;
        for (int col = 1; col <= 5; ++col)
            row += t.char_at(5, col);
        if (c.utf8 == (c.terminal == testing_door::Decoding::utf8)) {
            EXPECT_EQ(row, U"╔═╗ ä");
        }
    }
}

// A terminal behind a BBS's WebSocket answers the probe late: still UTF-8, and the answer
// leaves no key behind. One that answers nothing keeps CP437 once the wait is over.
TEST(CallerCharset, AutoWaitsForALateAnswer)
{
    struct Case {
        const char* what;
        int answer_after_ms; // -1: no answer
        bool utf8;
    };
    for (const Case& c : {Case{"answer 1.5 s late", 1500, true}, Case{"answer 2.5 s late", 2500, true},
                          Case{"no answer", -1, false}}) {
        SCOPED_TRACE(c.what);
        testing_door::KitOnPty k;
        k.pty.master.answer_cursor_query = false;
        k.kit.config.caller_charset = kit::CallerCharset::automatic;
        k.kit.session.ansi_enabled = true; // from the drop file: the probe is the first query
        k.kit.session.rip_enabled = true;
        if (c.answer_after_ms >= 0)
            k.timed.push_back({k.now + c.answer_after_ms, "\x1b[1;2R"});
        kit::detect_terminal(k.kit);
        EXPECT_EQ(k.kit.session.caller_utf8, c.utf8);
        EXPECT_EQ(kit::wait_key_for(k.kit, 0), -1);
    }
}

TEST(CallerCharset, Utf8KeysReachTheDoorAsCp437)
{
    testing_door::KitOnPty k;
    k.kit.config.caller_charset = kit::CallerCharset::utf8;
    k.kit.session.ansi_enabled = true;
    k.kit.session.rip_enabled = true;
    kit::detect_terminal(k.kit);
    ASSERT_TRUE(k.kit.channel.charset.utf8);
    k.timed.push_back({k.now + 10, "\xc3"});      // "ä" in two reads
    k.timed.push_back({k.now + 20, "\xa4"});
    k.timed.push_back({k.now + 30, "\xe2\x82\xac"}); // "€"
    k.timed.push_back({k.now + 40, "Ok"});
    std::string keys;
    for (int i = 0; i < 4; ++i)
        keys += static_cast<char>(kit::wait_key_for(k.kit, 1000));
    EXPECT_EQ(keys, "\x84?Ok");
    EXPECT_EQ(kit::wait_key_for(k.kit, 100), -1);
}

TEST(CallerCharset, TerminalPageOfTheStatusLineNamesTheCharset)
{
    for (bool utf8 : {false, true}) {
        kit::Session session;
        session.ansi_enabled = true;
        session.caller_utf8 = utf8;
        kit::LocalScreen s;
        kit::screen_init(s);
        kit::draw_status_line(s, session, 2);
        std::string row = kit::screen_row_text(s, kit::status_row);
        EXPECT_NE(row.find(utf8 ? "Charset: UTF-8" : "Charset: CP437"), std::string::npos) << row;
    }
}

// ---- the keyword ---------------------------------------------------------------------------

TEST(CallerCharset, KeywordValues)
{
    struct Line {
        const char* text;
        kit::CallerCharset setting;
        bool noted;
    } lines[] = {
        {"", kit::CallerCharset::cp437, false},
        {"CallerCharset CP437\r\n", kit::CallerCharset::cp437, false},
        {"CallerCharset UTF-8\r\n", kit::CallerCharset::utf8, false},
        {"callercharset utf8   ; for xterm callers\r\n", kit::CallerCharset::utf8, false},
        {"CALLERCHARSET auto\r\n", kit::CallerCharset::automatic, false},
        {"CallerCharset UTF-8\r\nCallerCharset CP437\r\n", kit::CallerCharset::cp437, false},
        {"CallerCharset\r\n", kit::CallerCharset::cp437, true},
        {"Node 2\r\n; comment\r\nCallerCharset Latin1\r\n", kit::CallerCharset::cp437, true},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.text);
        kit::Kit k;
        k.session.config_file_name = "ZANIBUS!.CFG";
        std::string text = l.text;
        std::FILE* f = ::fmemopen(text.data(), text.size(), "r");
        if (text.empty())
            f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        kit::read_config_stream(k.session, k.config, f);
        std::fclose(f);
        EXPECT_EQ(k.config.caller_charset, l.setting);
        EXPECT_EQ(k.config.notes.size(), l.noted ? 1u : 0u);
    }
}

TEST(CallerCharset, AValueNotKnownIsNotedInTheLogWithItsLine)
{
    testing_door::TempDir dir;
    limits_fixture::TestKit t;
    t.kit.session.config_file_name = "ZANIBUS!.CFG";
    std::string text = "Node 2\r\n; comment\r\nCallerCharset Latin1\r\n";
    std::FILE* f = ::fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(f, nullptr);
    kit::read_config_stream(t.kit.session, t.kit.config, f);
    std::fclose(f);
    t.kit.session.log_file_name = dir.file("ZANIBUS2.LOG");
    kit::log_entry(t.kit, "Guest User enters via BBS");
    std::string log = dir.read("ZANIBUS2.LOG");
    const std::string note = "ZANIBUS!.CFG line 3: CallerCharset \"Latin1\" is not known (CP437, UTF-8 or Auto), CP437 used\r\n";
    std::size_t entering = log.find("Guest User entering door");
    std::size_t noted = log.find(note);
    std::size_t door = log.find("Guest User enters via BBS");
    ASSERT_NE(noted, std::string::npos) << log;
    EXPECT_LT(entering, noted);
    EXPECT_LT(noted, door);
}

} // namespace
