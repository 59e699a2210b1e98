// Browser key events to PC keys.
#include "intro/gfx/web_keys.hpp"

#include "intro/gfx/key_text.hpp"

namespace intro::display {

namespace {

struct ScanEntry {
    std::string_view code;
    std::uint8_t pc;
};

// Scan codes (set 1) of the keys a visitor is likely to press, by KeyboardEvent.code.
constexpr ScanEntry scan_table[] = {
    {"Escape", 1},        {"Digit1", 2},         {"Digit2", 3},        {"Digit3", 4},
    {"Digit4", 5},        {"Digit5", 6},         {"Digit6", 7},        {"Digit7", 8},
    {"Digit8", 9},        {"Digit9", 10},        {"Digit0", 11},       {"Minus", 12},
    {"Equal", 13},        {"Backspace", 14},     {"Tab", 15},          {"KeyQ", 16},
    {"KeyW", 17},         {"KeyE", 18},          {"KeyR", 19},         {"KeyT", 20},
    {"KeyY", 21},         {"KeyU", 22},          {"KeyI", 23},         {"KeyO", 24},
    {"KeyP", 25},         {"BracketLeft", 26},   {"BracketRight", 27}, {"Enter", 28},
    {"NumpadEnter", 28},  {"KeyA", 30},          {"KeyS", 31},         {"KeyD", 32},
    {"KeyF", 33},         {"KeyG", 34},          {"KeyH", 35},         {"KeyJ", 36},
    {"KeyK", 37},         {"KeyL", 38},          {"Semicolon", 39},    {"Quote", 40},
    {"Backquote", 41},    {"Backslash", 43},     {"KeyZ", 44},         {"KeyX", 45},
    {"KeyC", 46},         {"KeyV", 47},          {"KeyB", 48},         {"KeyN", 49},
    {"KeyM", 50},         {"Comma", 51},         {"Period", 52},       {"Slash", 53},
    {"NumpadMultiply", 55}, {"Space", 57},       {"F1", 59},           {"F2", 60},
    {"F3", 61},           {"F4", 62},            {"F5", 63},           {"F6", 64},
    {"F7", 65},           {"F8", 66},            {"F9", 67},           {"F10", 68},
    {"Home", 71},         {"ArrowUp", 72},       {"PageUp", 73},       {"NumpadSubtract", 74},
    {"ArrowLeft", 75},    {"Numpad5", 76},       {"ArrowRight", 77},   {"NumpadAdd", 78},
    {"End", 79},          {"ArrowDown", 80},     {"PageDown", 81},     {"Insert", 82},
    {"Delete", 83},       {"IntlBackslash", 86}, {"F12", 134},         {"NumpadDivide", 53},
    {"Numpad7", 71},      {"Numpad8", 72},       {"Numpad9", 73},      {"Numpad4", 75},
    {"Numpad6", 77},      {"Numpad1", 79},       {"Numpad2", 80},      {"Numpad3", 81},
    {"Numpad0", 82},      {"NumpadDecimal", 83},
};

// The control keys that type a control character whatever the layout.
struct ControlEntry {
    std::string_view key;
    std::uint8_t character;
};
constexpr ControlEntry control_table[] = {{"Escape", 27}, {"Enter", 13}, {"Backspace", 8}, {"Tab", 9}};

// The one character a key types, or U+FFFF when its name is a word ("Shift", "Dead").
char32_t single_character(std::string_view key)
{
    if (key.empty())
        return U'\uffff';
    std::size_t at = 0;
    const char32_t c = next_utf8(key, at);
    return at == key.size() ? c : U'\uffff';
}

} // namespace

std::uint8_t browser_scan(std::string_view code)
{
    for (const ScanEntry& entry : scan_table)
        if (entry.code == code)
            return entry.pc;
    return 0;
}

std::optional<Key> browser_key(std::string_view code, std::string_view key, unsigned modifiers)
{
    // F11 is the browser's full screen; a dead key or an input method's key only begins the
    // character that a later key event brings.
    if (code == "F11" || key == "Dead" || key == "Process" || key == "Compose" || key == "Unidentified")
        return std::nullopt;
    const std::uint8_t scan = browser_scan(code);
    for (const ControlEntry& entry : control_table)
        if (entry.key == key)
            return Key{entry.character, scan};
    const char32_t c = single_character(key);
    const bool alt_graph = (modifiers & browser_alt_graph) != 0;
    if ((modifiers & browser_ctrl) && !alt_graph && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
        return Key{static_cast<std::uint8_t>((c | 0x20) - 'a' + 1), scan};
    if ((modifiers & browser_alt) && !alt_graph && scan != 0)
        return Key{0, scan};
    if (c != U'\uffff' && c >= 32 && c != 127)
        return Key{typed_character(c), scan};
    if (scan != 0)
        return Key{0, scan};
    return std::nullopt;
}

} // namespace intro::display
