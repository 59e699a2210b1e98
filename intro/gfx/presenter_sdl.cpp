// The SDL2 presenter: a resizable window titled "preludix" that shows the visible page from the
// window origin, 640 x 480 scaled by whole factors and letterboxed, the palette applied on the
// CPU. On a GPU the 32-bit pixels of the whole page live in a streaming texture, so a frame
// converts only the pixels written since the last one and moving the window only changes the
// source rows. Without one, on a local X server, the whole page at the window's scale lives in
// memory shared with the server (shared_image.hpp) the same way: a frame draws what was written,
// a slide draws nothing. Elsewhere the picture goes straight into the window surface, drawn only
// where the screen changed (window_image.hpp), so a slide costs what it changes, not the whole
// scaled window.
#include "intro/gfx/presenter.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "intro/gfx/key_text.hpp"
#include "intro/os/quiet_stderr.hpp"
#include "intro/os/child_question.hpp"
#include "intro/os/shared_image.hpp"
#include "intro/os/x_display_watch.hpp"
#include "intro/gfx/window_image.hpp"

// For builds with the leak checker: libdbus, which SDL's video start-up may open, keeps its
// allocations until a shutdown that SDL never calls.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace intro::presenter {

namespace {

// A key that types a character: its key event gives the scan code, the text event that follows
// gives the character in the keyboard's own layout.
struct TypedKey {
    bool waiting = false;        // a key is down whose text has not come yet
    std::uint8_t scan = 0;       // its PC scan code
    std::uint8_t fallback = 0;   // its character if no text comes (0: an extended key then)
    bool text_taken = false;     // the last key went into the buffer already: its text is no key
};

struct Presenter {
    bool video = false;                  // video subsystem started
    bool gpu = false;                    // an accelerated renderer here draws on a real GPU
    bool lost = false;                   // the display went away
    bool lost_reported = false;          // the ESC for it is in the keyboard buffer
    os::XDisplayWatch x_watch;           // the X connection's loss noted in `lost`
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;      // page_width x page_rows, ARGB8888, streaming
    std::uint32_t lut[256] = {};         // palette in the pixel format drawn
    std::uint32_t palette_seen = ~0u;    // palette generation of lut
    int page_shown = -1;                 // page whose pixels the texture holds
    bool texture_valid = false;          // texture rows match that page
    SDL_Rect source{};                   // page rows of the last frame
    SDL_PixelFormat* surface_format = nullptr;  // format of the window surface; null with a texture
    SDL_Surface* surface = nullptr;      // window surface last drawn into
    int surface_w = 0;                   // its size (the window's, with the shared image), to notice a resize
    int surface_h = 0;
    window_image::Image image;           // what the window surface shows, and the page it is drawn from
    bool use_shared = false;             // the picture goes through the shared image
    void* x_display = nullptr;           // SDL's X connection and window, for the shared image
    unsigned long x_window = 0;
    os::shared_image::Image shared;          // the page at the window's scale, then a screen's worth of spare rows
    int shared_scale = 0;                // the scale it was made for, 0 for none
    window_image::PageImage page_image;  // what its page rows hold
    int shown_top = -1;                  // its row at the window's top in the last put, -1 for none
    int sdl_w = 0;                       // the window's size as SDL last told it
    int sdl_h = 0;
    bool full_update = true;             // the whole surface must go to the screen
    std::array<std::uint8_t, display::screen_width> edge_row{};  // a row read across memory's ends
    TypedKey typed;
};

Presenter& self()
{
    static Presenter p;
    return p;
}

// Where the picture goes in a window of the given size: the largest whole factor, centred.
SDL_Rect target_rect(int width, int height, int& scale)
{
    scale = width / display::screen_width < height / display::screen_rows ? width / display::screen_width
                                                                          : height / display::screen_rows;
    if (scale < 1)
        scale = 1;  // a window smaller than the picture shows its middle
    return SDL_Rect{(width - display::screen_width * scale) / 2, (height - display::screen_rows * scale) / 2,
                    display::screen_width * scale, display::screen_rows * scale};
}

void draw(Presenter& p, int& scale, SDL_Rect& target)
{
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(p.renderer, &width, &height) != 0)
        width = height = 0;
    target = target_rect(width, height, scale);
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, &p.source, &target);
}

// Whether a comma-separated driver list names `driver`.
bool names_driver(const char* list, const char* driver)
{
    const std::size_t length = std::strlen(driver);
    for (const char* at = list; *at;) {
        const char* end = std::strchr(at, ',');
        const std::size_t n = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
        if (n == length && SDL_strncasecmp(at, driver, n) == 0)
            return true;
        if (!end)
            break;
        at = end + 1;
    }
    return false;
}

// Whether a driver name, or a comma-separated list of them, names a driver whose windows nobody
// sees and whose keyboard nobody presses.
bool names_invisible_driver(const char* list)
{
    return list && (names_driver(list, "offscreen") || names_driver(list, "dummy"));
}

void rebuild_lut(Presenter& p, const display::State& s)
{
    for (int i = 0; i < 256; ++i) {
        const display::Rgb6 c = s.palette[static_cast<std::size_t>(i)];
        const Uint8 r = display::expand6(c.red), g = display::expand6(c.green), b = display::expand6(c.blue);
        p.lut[i] = p.use_shared       ? os::shared_image::pixel(p.shared.format, r, g, b)
                   : p.surface_format ? SDL_MapRGB(p.surface_format, r, g, b)
                                      : 0xff000000u | static_cast<std::uint32_t>(r) << 16 | g << 8 | b;
    }
    p.palette_seen = s.palette_generation;
}

void convert(const std::uint8_t* from, std::uint32_t* to, int n, const std::uint32_t* lut)
{
    for (int i = 0; i < n; ++i)
        to[i] = lut[from[i]];
}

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
void settle_typed_key(TypedKey& t)
{
    if (t.waiting && (t.fallback != 0 || t.scan != 0))
        display::queue_key(t.fallback, t.scan);
    t.waiting = false;
}

void toggle_full_screen(Presenter& p)
{
    const bool full = (SDL_GetWindowFlags(p.window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(p.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    p.full_update = true;
}

void take_key(Presenter& p, const SDL_KeyboardEvent& e)
{
    TypedKey& t = p.typed;
    settle_typed_key(t);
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
        display::queue_key(control, scan);  // no text follows a control character
        return;
    }
    if ((k.mod & KMOD_LALT) && scan != 0) {
        display::queue_key(0, scan);  // Alt+key is an extended key: scan code only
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
        display::queue_key(0, scan);  // arrows, function keys: no character code
}

void take_text(Presenter& p, const char* text)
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
        display::queue_key(c, first && t.waiting ? t.scan : 0);
        first = false;
    }
    t.waiting = false;
}

void forget_shared(Presenter& p)
{
    os::shared_image::destroy(p.shared, !p.lost);
    p.shared_scale = 0;
    p.shown_top = -1;
    window_image::forget_page(p.page_image);
}

void destroy_window()
{
    Presenter& p = self();
    forget_shared(p);
    p.use_shared = false;
    p.x_display = nullptr;
    p.x_window = 0;
    if (p.texture)
        SDL_DestroyTexture(p.texture);
    if (p.renderer)
        SDL_DestroyRenderer(p.renderer);
    if (p.window)
        SDL_DestroyWindow(p.window);
    if (p.surface_format)
        SDL_FreeFormat(p.surface_format);
    p.texture = nullptr;
    p.renderer = nullptr;
    p.window = nullptr;
    window_image::prepare(p.image, false);
    p.full_update = true;
    p.surface_format = nullptr;
    p.surface = nullptr;
    p.texture_valid = false;
    p.page_shown = -1;
    p.palette_seen = ~0u;
    p.typed = TypedKey{};
}

// Whether a renderer draws on a real GPU: not SDL's software renderer, not a GL emulated on
// the CPU.
bool renderer_is_hardware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE))
        return false;
    if (std::strncmp(info.name, "opengl", 6) != 0)
        return true;
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string)
        return true;
    const auto* name = reinterpret_cast<const char*>(get_string(0x1F01));  // GL_RENDERER
    if (!name)
        return true;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, software))
            return false;
    return true;
}

// Whether a hidden window here gets an accelerated renderer that draws on a real GPU.
bool hardware_renderer_here()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || names_invisible_driver(SDL_GetCurrentVideoDriver()))
        return false;
    SDL_Window* window = SDL_CreateWindow("preludix", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          display::screen_width, display::screen_rows, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    return renderer && renderer_is_hardware(renderer);
}

// Whether this display has a GPU behind its accelerated renderer. Asked of a child process: a GL
// stack emulated on the CPU, once loaded, stays with its threads and memory even when its
// renderer is destroyed, so the program itself loads one only to use it. A driver that hangs
// for 5 s counts as no GPU.
bool gpu_renderer_available() { return os::ask_child(hardware_renderer_here, 5000); }

void watch_display(Presenter& p, SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;  // other drivers report a lost display as a quit event
    // A display that goes away is noted instead of ending the program as Xlib would: the scene
    // then ends as if the window had been closed.
    os::watch_x_display(p.x_watch, info.info.x11.display, &p.lost);
}

void unwatch_display(Presenter& p) { os::unwatch_x_display(p.x_watch); }

// Whether the video driver SDL will pick may show a window, so that asking about a GPU is worth it.
bool may_show_window()
{
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if (wanted && *wanted)
        return !names_invisible_driver(wanted) || std::strchr(wanted, ',') != nullptr;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// The window surface for the picture; false if SDL has none of 32-bit pixels.
bool open_surface(Presenter& p)
{
    // SDL would route the surface through a GL texture; take the plain one.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(p.window);
    if (!surface || surface->format->BytesPerPixel != 4)
        return false;
    p.surface_format = SDL_AllocFormat(surface->format->format);
    if (!p.surface_format)
        return false;
    window_image::prepare(p.image, true);
    p.palette_seen = ~0u;
    return true;
}

// The page and a screen's worth of spare rows at `scale` in memory shared with the X server.
bool make_shared(Presenter& p, int scale)
{
    forget_shared(p);
    if (!os::shared_image::create(p.shared, p.x_display, p.x_window, display::page_width * scale,
                              (display::page_rows + display::screen_rows) * scale))
        return false;
    p.shared_scale = scale;
    p.palette_seen = ~0u;  // the pixels' format may be another
    p.full_update = true;
    return true;
}

// The shared image for the picture, on a local X server that can share memory.
bool open_shared(Presenter& p, int scale)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(p.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    p.x_display = info.info.x11.display;
    p.x_window = info.info.x11.window;
    p.use_shared = make_shared(p, scale);
    return p.use_shared;
}

} // namespace

bool detect(display::PresenterChoice choice)
{
    Presenter& p = self();
    if (p.video)
        return true;
    // From here on the display libraries speak; nothing of theirs reaches standard error.
    os::silence_stderr();
    p.gpu = choice == display::PresenterChoice::automatic && may_show_window() && gpu_renderer_available();
    auto fail = [] {
        os::restore_stderr();
        return false;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail();  // no driver could start
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    // SDL falls back to its offscreen driver by itself when there is no display: nobody would
    // see the picture or be able to press a key. Only asked for by name does it count.
    if (!driver || (names_invisible_driver(driver) && !(wanted && names_driver(wanted, driver)))) {
        SDL_Quit();  // everything SDL started, its D-Bus connection too
        return fail();
    }
    SDL_Window* probe = SDL_CreateWindow("preludix", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                         display::screen_width, display::screen_rows, SDL_WINDOW_HIDDEN);
    if (!probe) {
        SDL_Quit();
        return fail();
    }
    watch_display(p, probe);
    SDL_DestroyWindow(probe);
    p.video = true;
    return true;
}

bool open(display::PresenterChoice choice)
{
    Presenter& p = self();
    if (!p.video)
        return false;
    if (p.window)
        return true;
    // The largest whole factor that fits the desktop.
    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const int sx = usable.w / display::screen_width;
        const int sy = usable.h / display::screen_rows;
        scale = sx < sy ? sx : sy;
        if (scale < 1)
            scale = 1;
    }
    // Nobody looks at an offscreen or dummy window: the plain surface is cheapest there. A GL
    // emulated on the CPU scales and uploads slower than drawing the window surface directly.
    const bool use_renderer = choice == display::PresenterChoice::texture ||
                              (choice == display::PresenterChoice::automatic && p.gpu &&
                               !names_invisible_driver(SDL_GetCurrentVideoDriver()));
    p.window = SDL_CreateWindow("preludix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                display::screen_width * scale, display::screen_rows * scale, SDL_WINDOW_RESIZABLE);
    if (!p.window)
        return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // No vsync: the virtual retrace paces, and waiting twice would halve the rate.
    if (use_renderer)
        p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED);
    if (!p.renderer) {
        if ((choice == display::PresenterChoice::automatic && open_shared(p, scale)) || open_surface(p)) {
            SDL_ShowCursor(SDL_DISABLE);
            SDL_StartTextInput();
            return true;
        }
        p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (p.renderer)
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      display::page_width, display::page_rows);
    if (!p.texture) {
        destroy_window();
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    return true;
}

std::string describe()
{
    Presenter& p = self();
    if (!p.window)
        return "no window";
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    std::string what = std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?") + ", " +
                       std::to_string(w) + " x " + std::to_string(h) + ", ";
    if (SDL_GetWindowFlags(p.window) & SDL_WINDOW_FULLSCREEN)
        what += "full screen, ";
    SDL_RendererInfo info{};
    if (p.renderer && SDL_GetRendererInfo(p.renderer, &info) == 0)
        return what + "texture on the " + info.name + " renderer";
    return what + (p.use_shared ? "image shared with the X server" : "window surface");
}

namespace {

// Takes the events already in SDL's queue, without asking the window system for more.
void take_events(Presenter& p)
{
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
        case SDL_KEYDOWN:
            take_key(p, e.key);
            break;
        case SDL_TEXTINPUT:
            take_text(p, e.text.text);
            break;
        case SDL_QUIT:
            display::queue_key(27, 1);  // closing the window, SIGINT, SIGTERM: ESC
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                display::queue_key(27, 1);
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
    settle_typed_key(p.typed);
    if (p.lost && !p.lost_reported) {
        p.lost_reported = true;
        display::queue_key(27, 1);  // the display is gone: as if its window had been closed
    }
}

} // namespace

void pump(display::State&)
{
    Presenter& p = self();
    if (!p.video)
        return;
    if (!p.lost) {
        if (p.use_shared)
            os::shared_image::take_completion(p.shared);  // SDL's event loop would drop it
        SDL_PumpEvents();
    }
    take_events(p);
}

namespace {

// Brings the texture's 32-bit pixels up to date: only the spans written since the last frame,
// everything after a palette change or a change of page.
void update_texture(Presenter& p, display::State& s)
{
    if (p.palette_seen != s.palette_generation) {
        rebuild_lut(p, s);
        p.texture_valid = false;
    }
    const int page = s.visible_page;
    display::DirtyRows& dirty = s.dirty[static_cast<std::size_t>(page)];
    const std::uint8_t* base = s.memory.data() + static_cast<std::size_t>(page) * display::page_stride;
    p.source = SDL_Rect{0, 0, display::screen_width, display::screen_rows};
    const bool aligned = s.origin >= 0 && s.origin % display::page_width == 0 &&
                         s.origin / display::page_width + display::screen_rows <= display::page_rows;
    void* pixels = nullptr;
    int pitch = 0;
    if (!aligned) {
        // A window that starts inside a row or runs past the page: convert the screen's worth
        // from the origin into the first rows, reading nothing beyond display memory.
        SDL_Rect band{0, 0, display::page_width, display::screen_rows};
        if (SDL_LockTexture(p.texture, &band, &pixels, &pitch) == 0) {
            const std::int64_t start = static_cast<std::int64_t>(page) * display::page_stride + s.origin;
            for (int y = 0; y < display::screen_rows; ++y) {
                auto* to = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
                for (int x = 0; x < display::screen_width; ++x) {
                    const std::int64_t at = start + static_cast<std::int64_t>(y) * display::page_width + x;
                    to[x] = p.lut[at >= 0 && at < display::memory_size ? s.memory[static_cast<std::size_t>(at)] : 0];
                }
            }
            SDL_UnlockTexture(p.texture);
        }
        p.texture_valid = false;
        display::clean_dirty(dirty, true);
        return;
    }
    p.source.y = s.origin / display::page_width;
    if (!p.texture_valid || p.page_shown != page || dirty.all) {
        SDL_Rect band{0, 0, display::page_width, display::page_rows};
        if (SDL_LockTexture(p.texture, &band, &pixels, &pitch) == 0) {
            for (int y = 0; y < display::page_rows; ++y)
                convert(base + y * display::page_width,
                        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch),
                        display::page_width, p.lut);
            SDL_UnlockTexture(p.texture);
            p.texture_valid = true;
            p.page_shown = page;
        }
        display::clean_dirty(dirty, false);
        return;
    }
    if (dirty.count == 0)
        return;
    int top = display::page_rows, bottom = -1;
    for (int i = 0; i < dirty.count; ++i) {
        const int row = dirty.list[static_cast<std::size_t>(i)];
        top = row < top ? row : top;
        bottom = row > bottom ? row : bottom;
    }
    // Lock only the band of rows touched; the rest keeps its pixels.
    SDL_Rect band{0, top, display::page_width, bottom - top + 1};
    if (SDL_LockTexture(p.texture, &band, &pixels, &pitch) != 0) {
        p.texture_valid = false;
        return;
    }
    for (int i = 0; i < dirty.count; ++i) {
        const int row = dirty.list[static_cast<std::size_t>(i)];
        const int x0 = dirty.first[static_cast<std::size_t>(row)];
        const int x1 = dirty.last[static_cast<std::size_t>(row)];
        convert(base + row * display::page_width + x0,
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + (row - top) * pitch) + x0,
                x1 - x0 + 1, p.lut);
        dirty.first[static_cast<std::size_t>(row)] = display::page_width;
        dirty.last[static_cast<std::size_t>(row)] = -1;
    }
    dirty.count = 0;
    SDL_UnlockTexture(p.texture);
}

// A window smaller than the picture: its middle, pixel by pixel.
void draw_cut(Presenter& p, const display::State& s, SDL_Surface* surface, const SDL_Rect& target, int scale)
{
    auto* out = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < display::screen_rows; ++y) {
        const std::uint8_t* from = window_image::screen_row(s, y, p.edge_row);
        for (int dy = target.y + y * scale; dy < target.y + (y + 1) * scale; ++dy) {
            if (dy < 0 || dy >= surface->h)
                continue;
            auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(dy) * surface->pitch);
            for (int dx = target.x < 0 ? 0 : target.x; dx < surface->w && dx < target.x + target.w; ++dx)
                row[dx] = p.lut[from[(dx - target.x) / scale]];
        }
    }
    window_image::forget_surface(p.image);
}

// Brings the window surface up to date and sends what changed to the screen.
void draw_surface(Presenter& p, display::State& s)
{
    SDL_Surface* surface = SDL_GetWindowSurface(p.window);
    if (!surface || surface->format->BytesPerPixel != 4)
        return;
    if (p.palette_seen != s.palette_generation)
        rebuild_lut(p, s);
    if (surface != p.surface || surface->w != p.surface_w || surface->h != p.surface_h) {
        SDL_FillRect(surface, nullptr, 0);  // new size: the border starts black
        p.surface = surface;
        p.surface_w = surface->w;
        p.surface_h = surface->h;
        window_image::forget_surface(p.image);
        p.full_update = true;
    }
    int scale = 1;
    const SDL_Rect target = target_rect(surface->w, surface->h, scale);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    int first_row = 0, last_row = display::screen_rows - 1;
    if (target.x >= 0 && target.y >= 0) {
        const window_image::Target to{static_cast<std::uint8_t*>(surface->pixels) +
                                          static_cast<std::ptrdiff_t>(target.y) * surface->pitch + target.x * 4,
                                      surface->pitch, scale};
        const window_image::Rows rows = window_image::draw(p.image, s, to, p.lut, p.palette_seen);
        first_row = rows.first;
        last_row = rows.last;
    } else {
        draw_cut(p, s, surface, target, scale);
        p.full_update = true;
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (p.full_update) {
        SDL_UpdateWindowSurface(p.window);
        p.full_update = false;
    } else if (last_row >= first_row) {
        const SDL_Rect band{target.x, target.y + first_row * scale, target.w, (last_row - first_row + 1) * scale};
        SDL_UpdateWindowSurfaceRects(p.window, &band, 1);
    }
}

// The part of a picture at `target` that lies inside a window of w x h: the window's rectangle,
// and where it starts in the picture.
struct Visible {
    os::shared_image::Rect window;
    int picture_x = 0;
    int picture_y = 0;
};

Visible visible_part(const SDL_Rect& target, int w, int h)
{
    const int x0 = target.x > 0 ? target.x : 0, y0 = target.y > 0 ? target.y : 0;
    const int x1 = target.x + target.w < w ? target.x + target.w : w;
    const int y1 = target.y + target.h < h ? target.y + target.h : h;
    return Visible{os::shared_image::Rect{x0, y0, x1 - x0, y1 - y0}, x0 - target.x, y0 - target.y};
}

// Brings the shared page up to date and, when rendering, puts the rows that changed on the
// screen into the window. False when no shared image can be had at the window's scale.
bool draw_shared(Presenter& p, display::State& s, bool render)
{
    int sdl_w = 0, sdl_h = 0;
    SDL_GetWindowSize(p.window, &sdl_w, &sdl_h);
    if (sdl_w != p.sdl_w || sdl_h != p.sdl_h || p.full_update) {
        // The server's size is what shows; SDL's may be one asked for and not granted (full
        // screen without a window manager).
        p.sdl_w = sdl_w;
        p.sdl_h = sdl_h;
        if (!os::shared_image::window_size(p.shared, p.surface_w, p.surface_h)) {
            p.surface_w = sdl_w;
            p.surface_h = sdl_h;
        }
        p.full_update = true;
    }
    const int w = p.surface_w, h = p.surface_h;
    int scale = 1;
    const SDL_Rect target = target_rect(w, h, scale);
    if (scale != p.shared_scale && !make_shared(p, scale))
        return false;
    if (p.palette_seen != s.palette_generation)
        rebuild_lut(p, s);
    os::shared_image::settle(p.shared);  // the server has what the last put showed before it changes
    const int pitch = p.shared.pitch;
    const window_image::Rows drawn = window_image::draw_page(
        p.page_image, s, window_image::Target{p.shared.pixels, pitch, scale}, p.lut, p.palette_seen);
    const int origin_row = s.origin / display::page_width;
    const bool aligned = s.origin >= 0 && s.origin % display::page_width == 0 &&
                         origin_row + display::screen_rows <= display::page_rows;
    int top = origin_row * scale;  // the image's row at the top of the picture
    if (!aligned) {
        top = display::page_rows * scale;
        window_image::draw_screen(
            s, window_image::Target{p.shared.pixels + static_cast<std::ptrdiff_t>(top) * pitch, pitch, scale}, p.lut);
    }
    if (!render)
        return true;
    const Visible seen = visible_part(target, w, h);
    os::shared_image::Rect band = seen.window;
    int from_y = seen.picture_y;
    if (!p.full_update && aligned && top == p.shown_top) {
        // The same rows as the last put: only those written since.
        const int first = (drawn.first > origin_row ? drawn.first - origin_row : 0) * scale;
        const int end = (drawn.last - origin_row + 1 < display::screen_rows ? drawn.last - origin_row + 1
                                                                              : display::screen_rows) * scale;
        const int y0 = first > seen.picture_y ? first : seen.picture_y;
        const int y1 = end < seen.picture_y + seen.window.height ? end : seen.picture_y + seen.window.height;
        if (y1 <= y0)
            return true;
        band.y = seen.window.y + (y0 - seen.picture_y);
        band.height = y1 - y0;
        from_y = y0;
    }
    if (p.full_update) {
        // The letterbox around the picture, black.
        const os::shared_image::Rect border[] = {
            {0, 0, w, seen.window.y},
            {0, seen.window.y + seen.window.height, w, h - seen.window.y - seen.window.height},
            {0, seen.window.y, seen.window.x, seen.window.height},
            {seen.window.x + seen.window.width, seen.window.y, w - seen.window.x - seen.window.width,
             seen.window.height}};
        os::shared_image::fill_black(p.shared, border, 4);
    }
    os::shared_image::put(p.shared, os::shared_image::Rect{seen.picture_x, top + from_y, band.width, band.height}, band.x,
                      band.y);
    p.full_update = false;
    p.shown_top = top;
    return true;
}

// The shared image cannot be had any more (the window grew past what the system shares): the
// window surface from now on.
void leave_shared(Presenter& p)
{
    forget_shared(p);
    p.use_shared = false;
    if (!open_surface(p))
        p.lost = true;  // nothing left to draw with: end as if the window had gone
}

} // namespace

void present(display::State& s, bool render)
{
    Presenter& p = self();
    if (!p.video)
        return;
    take_events(p);
    if (!p.window || p.lost)
        return;
    if (p.texture) {
        update_texture(p, s);
        if (!render)
            return;
        int scale = 1;
        SDL_Rect target{};
        draw(p, scale, target);
        SDL_RenderPresent(p.renderer);
    } else if (p.use_shared) {
        if (!draw_shared(p, s, render))
            leave_shared(p);
    } else if (p.surface_format && render) {
        draw_surface(p, s);
    }
}

bool read_window(std::vector<std::uint32_t>& pixels, int& width, int& height)
{
    Presenter& p = self();
    if (!p.window)
        return false;
    if (p.use_shared) {
        if (!draw_shared(p, display::mutable_state(), true) || !os::shared_image::window_size(p.shared, width, height))
            return false;
        pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        return os::shared_image::read_window(p.shared, os::shared_image::Rect{0, 0, width, height}, pixels.data());
    }
    if (p.surface_format) {
        draw_surface(p, display::mutable_state());
        SDL_Surface* surface = SDL_GetWindowSurface(p.window);
        if (!surface || surface->format->BytesPerPixel != 4)
            return false;
        width = surface->w;
        height = surface->h;
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                                     static_cast<std::size_t>(y) * surface->pitch);
            for (int x = 0; x < width; ++x) {
                Uint8 r = 0, g = 0, b = 0;
                SDL_GetRGB(row[x], surface->format, &r, &g, &b);
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                    static_cast<std::uint32_t>(r) << 16 | g << 8 | b;
            }
        }
        return true;
    }
    if (!p.renderer || SDL_GetRendererOutputSize(p.renderer, &width, &height) != 0)
        return false;
    int scale = 1;
    SDL_Rect target{};
    draw(p, scale, target);
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (SDL_RenderReadPixels(p.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) != 0)
        return false;
    for (std::uint32_t& v : pixels)
        v &= 0xffffffu;
    return true;
}

bool read_screen(std::uint32_t* pixels)
{
    std::vector<std::uint32_t> shown;
    int w = 0, h = 0;
    if (!read_window(shown, w, h))
        return false;
    int scale = 1;
    const SDL_Rect target = target_rect(w, h, scale);
    if (target.x < 0 || target.y < 0 || target.x + target.w > w || target.y + target.h > h)
        return false;  // the window is too small to hold the picture
    for (int y = 0; y < display::screen_rows; ++y)
        for (int x = 0; x < display::screen_width; ++x)
            pixels[y * display::screen_width + x] =
                shown[static_cast<std::size_t>(target.y + y * scale) * static_cast<std::size_t>(w) +
                      static_cast<std::size_t>(target.x + x * scale)];
    return true;
}

void wait_for_window()
{
    Presenter& p = self();
    if (p.use_shared && !p.lost)
        os::shared_image::settle(p.shared);
}

void set_window_size(int width, int height)
{
    Presenter& p = self();
    if (p.window)
        SDL_SetWindowSize(p.window, width, height);
}

namespace {

bool push(SDL_Event& e)
{
    return self().video && SDL_PushEvent(&e) == 1;
}

Uint32 window_id()
{
    return self().window ? SDL_GetWindowID(self().window) : 0;
}

} // namespace

bool push_key(std::string_view scancode_name, std::string_view key_name, unsigned modifiers)
{
    const SDL_Scancode code = SDL_GetScancodeFromName(std::string(scancode_name).c_str());
    if (code == SDL_SCANCODE_UNKNOWN)
        return false;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window_id();
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = key_name.empty() ? SDL_GetKeyFromScancode(code) : SDL_GetKeyFromName(std::string(key_name).c_str());
    Uint16 mods = 0;
    if (modifiers & mod_shift)
        mods |= KMOD_LSHIFT;
    if (modifiers & mod_ctrl)
        mods |= KMOD_LCTRL;
    if (modifiers & mod_alt)
        mods |= KMOD_LALT;
    if (modifiers & mod_alt_gr)
        mods |= KMOD_RALT;
    e.key.keysym.mod = mods;
    return push(e);
}

bool push_text(std::string_view utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window_id();
    if (utf8.size() >= sizeof e.text.text)
        return false;
    std::memcpy(e.text.text, utf8.data(), utf8.size());
    return push(e);
}

bool push_window_close()
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    return push(e);
}

bool push_quit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    return push(e);
}

bool full_screen()
{
    Presenter& p = self();
    return p.window && (SDL_GetWindowFlags(p.window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void shutdown()
{
    Presenter& p = self();
    if (p.lost) {
        // Closing a window waits for the server's answer, which never comes: leave SDL as it
        // is, the program ends.
        p.texture = nullptr;
        p.renderer = nullptr;
        p.window = nullptr;
        p.surface_format = nullptr;
    }
    destroy_window();
    if (p.video) {
        if (!p.lost)
            SDL_Quit();  // everything SDL started, its D-Bus connection too
        unwatch_display(p);
        os::restore_stderr();
    }
    p.video = false;
    p.gpu = false;
    p.lost = false;
    p.lost_reported = false;
}

} // namespace intro::presenter
