// The window's events: keys as PC keys (a scan code from the table below, the character as the
// keyboard's layout types it, in CP437), closing and quitting as ESC, F11 for full screen, and
// what tells the drawing that the window's pixels are no longer the ones drawn.
#include "intro/gfx/sdl/events.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "intro/gfx/key_text.hpp"
#include "intro/gfx/sdl/window_state.hpp"

namespace intro::sdl {

namespace {

// PC scan codes (set 1) of the keys a caller is likely to press, by SDL scancode.
struct ScanEntry {
    SDL_Scancode sdl;
    std::uint8_t pc;
};
constexpr ScanEntry scan_table[] = {
    {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},          {SDL_SCANCODE_4, 5},          {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},          {SDL_SCANCODE_7, 8},          {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},         {SDL_SCANCODE_0, 11},         {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},    {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},         {SDL_SCANCODE_W, 17},         {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},         {SDL_SCANCODE_T, 20},         {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},         {SDL_SCANCODE_I, 23},         {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},         {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},    {SDL_SCANCODE_KP_ENTER, 28},  {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},         {SDL_SCANCODE_D, 32},         {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},         {SDL_SCANCODE_H, 35},         {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},         {SDL_SCANCODE_L, 38},         {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41},    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_X, 45},         {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},         {SDL_SCANCODE_B, 48},         {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},         {SDL_SCANCODE_COMMA, 51},     {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},     {SDL_SCANCODE_SPACE, 57},     {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},        {SDL_SCANCODE_F3, 61},        {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},        {SDL_SCANCODE_F6, 64},        {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},        {SDL_SCANCODE_F9, 67},        {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_HOME, 71},      {SDL_SCANCODE_UP, 72},        {SDL_SCANCODE_PAGEUP, 73},
    {SDL_SCANCODE_LEFT, 75},      {SDL_SCANCODE_RIGHT, 77},     {SDL_SCANCODE_END, 79},
    {SDL_SCANCODE_DOWN, 80},      {SDL_SCANCODE_PAGEDOWN, 81},  {SDL_SCANCODE_INSERT, 82},
    {SDL_SCANCODE_DELETE, 83},    {SDL_SCANCODE_F11, 133},      {SDL_SCANCODE_F12, 134},
    {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_PLUS, 78},   {SDL_SCANCODE_KP_DIVIDE, 53}, {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},      {SDL_SCANCODE_KP_9, 73},      {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},      {SDL_SCANCODE_KP_6, 77},      {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},      {SDL_SCANCODE_KP_3, 81},      {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
};


std::uint8_t pc_scan(SDL_Scancode code)
{
    for (const ScanEntry& entry : scan_table)
        if (entry.sdl == code)
            return entry.pc;
    return 0;
}

// The shifted characters of the US layout's digit and punctuation keys.
char shifted(char c)
{
    static constexpr char plain[] = "1234567890-=[];'`\\,./";
    static constexpr char shift[] = "!@#$%^&*()_+{}:\"~|<>?";
    const char* at = std::strchr(plain, c);
    return at && c ? shift[at - plain] : c;
}

// The character of a key from its key code alone, for a key whose text never comes.
std::uint8_t fallback_character(SDL_Keycode code, Uint16 mods)
{
    if (code >= 128)
        return display::typed_character(static_cast<char32_t>(code));
    char c = static_cast<char>(code);
    const bool shift = (mods & KMOD_SHIFT) != 0;
    if (c >= 'a' && c <= 'z') {
        if (shift != ((mods & KMOD_CAPS) != 0))
            c = static_cast<char>(c - 'a' + 'A');
    } else if (shift) {
        c = shifted(c);
    }
    return static_cast<std::uint8_t>(c);
}

// A key whose text did not come with it goes into the buffer as its key code says.
void settle_typed_key(TypedKey& t, display::State& s)
{
    if (t.waiting && (t.fallback != 0 || t.scan != 0))
        display::queue_key(s, t.fallback, t.scan);
    t.waiting = false;
}

void toggle_full_screen(Window& p)
{
    const bool full = (SDL_GetWindowFlags(p.window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(p.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    p.full_update = true;
}

void take_key(Window& p, display::State& s, const SDL_KeyboardEvent& e)
{
    TypedKey& t = p.typed;
    settle_typed_key(t, s);
    t.text_taken = true;  // unless the key turns out to type a character
    const SDL_Keysym& k = e.keysym;
    if (k.scancode == SDL_SCANCODE_F11) {
        if (!e.repeat && p.window)
            toggle_full_screen(p);
        return;  // the window's key, no key of the scene
    }
    const std::uint8_t scan = pc_scan(k.scancode);
    const SDL_Keycode code = k.sym;
    std::uint8_t control = 0;
    if (code == SDLK_ESCAPE || code == SDLK_RETURN || code == SDLK_BACKSPACE || code == SDLK_TAB)
        control = static_cast<std::uint8_t>(code);
    else if (code == SDLK_KP_ENTER)
        control = 13;
    else if ((k.mod & KMOD_CTRL) && !(k.mod & KMOD_RALT) && code >= 'a' && code <= 'z')
        control = static_cast<std::uint8_t>(code - 'a' + 1);
    if (control != 0) {
        display::queue_key(s, control, scan);  // no text follows a control character
        return;
    }
    if ((k.mod & KMOD_LALT) && scan != 0) {
        display::queue_key(s, 0, scan);  // Alt+key is an extended key: scan code only
        return;
    }
    const bool keypad = k.scancode >= SDL_SCANCODE_KP_DIVIDE && k.scancode <= SDL_SCANCODE_KP_PERIOD;
    const bool character = !(code & SDLK_SCANCODE_MASK) && code >= 32 && code != 127;
    if (keypad || character) {
        // The text event brings the character as the layout types it (ä, ß, @ with AltGr, the
        // keypad's digits with Num Lock). A keypad key without text is an arrow or the like.
        t = TypedKey{true, scan, keypad ? std::uint8_t{0} : fallback_character(code, k.mod), false};
        return;
    }
    if (scan != 0)
        display::queue_key(s, 0, scan);  // arrows, function keys: no character code
}

void take_text(Window& p, display::State& s, const char* text)
{
    TypedKey& t = p.typed;
    if (t.text_taken) {
        t.text_taken = false;
        return;
    }
    const std::string_view all(text, static_cast<std::size_t>(
        std::find(text, text + sizeof(SDL_TextInputEvent::text), '\0') - text));
    bool first = true;
    for (std::size_t at = 0; at < all.size();) {
        const std::uint8_t c = display::typed_character(display::next_utf8(all, at));
        if (c == 0)
            continue;
        display::queue_key(s, c, first && t.waiting ? t.scan : 0);
        first = false;
    }
    t.waiting = false;
}

} // namespace

void take_events(Window& p, display::State& s)
{
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
        case SDL_KEYDOWN:
            take_key(p, s, e.key);
            break;
        case SDL_TEXTINPUT:
            take_text(p, s, e.text.text);
            break;
        case SDL_QUIT:
            display::queue_key(s, 27, 1);  // closing the window, SIGINT, SIGTERM: ESC
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                display::queue_key(s, 27, 1);
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
                p.full_update = true;
            else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // SDL makes the window surface anew, perhaps at the same size and address: its
                // pixels are not the ones drawn.
                p.surface = nullptr;
                p.full_update = true;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            p.texture_valid = false;
            break;
        default:
            break;
        }
    }
    settle_typed_key(p.typed, s);
    if (p.lost && !p.lost_reported) {
        p.lost_reported = true;
        display::queue_key(s, 27, 1);  // the display is gone: as if its window had been closed
    }
}


} // namespace intro::sdl
