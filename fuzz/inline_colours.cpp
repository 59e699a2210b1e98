// Fuzzes the in-line colour codes: for any text, a plain terminal gets the text with every
// backquoted part taken out, an ANSI or AVATAR terminal the same text with colour commands
// between, and the local screen fed those bytes ends in the colour the encoder believes it sent.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/kit/screen/local_screen.hpp"
#include "door/kit/screen/output.hpp"
#include "door/kit/session.hpp"

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "inline_colours: %s\n", what);
    std::abort();
}

// The text without its colour descriptions: from each backquote to the next, or to the end.
std::string without_codes(std::string_view text)
{
    std::string out;
    bool inside = false;
    for (char c : text) {
        if (c == '`')
            inside = !inside;
        else if (!inside)
            out += c;
    }
    return out;
}

// The bytes without the colour commands the encoder writes (the text itself holds neither ESC
// nor ^V, see below).
std::string without_commands(std::string_view bytes, bool avatar)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (avatar && bytes[i] == '\x16') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\x02') { // ^V^B: blink on
                ++i;
                continue;
            }
            if (i + 2 >= bytes.size() || bytes[i + 1] != '\x01')
                fail("AVATAR colour command cut short");
            i += 2;
        } else if (!avatar && bytes[i] == '\x1b') {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[')
                fail("ANSI colour command without its bracket");
            i += 2;
            while (i < bytes.size() && (bytes[i] == ';' || (bytes[i] >= '0' && bytes[i] <= '9')))
                ++i;
            if (i >= bytes.size() || bytes[i] != 'm')
                fail("ANSI colour command not ended by m");
        } else {
            out += bytes[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the terminal and whether the codes are on; control bytes of the text
    // become '.', so that only the encoder's own commands reach the screen model.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n')
            c = '.';

    kit::Session s;
    const int terminal = data[0] % 3; // 0 plain, 1 ANSI, 2 AVATAR
    s.ansi_enabled = terminal >= 1;
    s.avatar_enabled = terminal == 2;
    kit::OutputState out;
    out.inline_colours = (data[0] & 0x80) == 0;

    const std::string bytes = kit::encode_text(s, out, text);
    if (!out.inline_colours) {
        if (bytes != text)
            fail("codes switched off, yet the text changed");
        return 0;
    }
    const std::string visible = without_codes(text);
    if (terminal == 0) {
        if (bytes != visible)
            fail("plain terminal: text differs from the text without its codes");
        return 0;
    }
    if (without_commands(bytes, terminal == 2) != visible)
        fail("text between the colour commands differs from the text without its codes");

    if (out.attr_known) {
        kit::LocalScreen screen;
        kit::screen_init(screen);
        screen.avatar = terminal == 2;
        kit::screen_feed(screen, bytes);
        if (screen.attr != out.attr)
            fail("the screen's colour differs from the colour the encoder sent");
    }
    return 0;
}
