// The SDL2 presenter: a resizable window titled "preludix" that shows the visible page from the
// window origin, 640 x 480 scaled by whole factors and letterboxed, the palette applied on the
// CPU. The 32-bit pixels of the whole page are kept (in a streaming texture on a GPU, else in
// the presenter's own page image drawn into the window surface), so moving the window only
// changes the source rows, and a frame converts only the pixels written since the last one.
#include "intro/gfx/presenter.hpp"

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

// For builds with the leak checker: libdbus, which SDL's video start-up may open, keeps its
// allocations until a shutdown that SDL never calls.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace intro::presenter {

namespace {

struct Presenter {
    bool video = false;                  // video subsystem started
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;      // page_width x page_rows, ARGB8888, streaming
    std::uint32_t lut[256] = {};         // palette as ARGB8888
    std::uint32_t palette_seen = ~0u;    // palette generation of lut
    int page_shown = -1;                 // page whose pixels the texture holds
    bool texture_valid = false;          // texture rows match that page
    SDL_Rect source{};                   // page rows of the last frame
    std::vector<std::uint32_t> page_image;  // without a texture: the page in the surface's format
    SDL_PixelFormat* surface_format = nullptr;  // format of page_image
    SDL_Surface* surface = nullptr;      // window surface last drawn into
    int surface_w = 0;                   // its size, to notice a resize
    int surface_h = 0;
    bool surface_current = false;        // the surface shows page row surface_row at its top
    int surface_row = 0;
    std::array<std::int16_t, display::page_rows> changed_rows{};  // page rows converted since
    int changed_count = 0;                                          // the surface was drawn
    bool all_changed = true;             // more than the list: redraw the whole surface
};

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

Presenter& self()
{
    static Presenter p;
    return p;
}

// Whether a comma-separated driver list names `driver`.
bool names_driver(const char* list, const char* driver)
{
    const std::size_t length = std::strlen(driver);
    for (const char* at = list; *at;) {
        const char* end = std::strchr(at, ',');
        const std::size_t n = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
        if (n == length && strncasecmp(at, driver, n) == 0)
            return true;
        if (!end)
            break;
        at = end + 1;
    }
    return false;
}

void rebuild_lut(Presenter& p, const display::State& s)
{
    for (int i = 0; i < 256; ++i) {
        const display::Rgb6 c = s.palette[static_cast<std::size_t>(i)];
        const Uint8 r = display::expand6(c.red), g = display::expand6(c.green), b = display::expand6(c.blue);
        p.lut[i] = p.surface_format ? SDL_MapRGB(p.surface_format, r, g, b)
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
};

// The shifted characters of the US layout's digit and punctuation keys.
char shifted(char c)
{
    static constexpr char plain[] = "1234567890-=[];'`\\,./";
    static constexpr char shift[] = "!@#$%^&*()_+{}:\"~|<>?";
    const char* at = std::strchr(plain, c);
    return at && c ? shift[at - plain] : c;
}

void take_key(const SDL_KeyboardEvent& e)
{
    std::uint8_t scan = 0;
    for (const ScanEntry& entry : scan_table)
        if (entry.sdl == e.keysym.scancode)
            scan = entry.pc;
    const SDL_Keycode code = e.keysym.sym;
    const Uint16 mods = e.keysym.mod;
    std::uint8_t character = 0;
    if (code == SDLK_ESCAPE || code == SDLK_RETURN || code == SDLK_BACKSPACE || code == SDLK_TAB)
        character = static_cast<std::uint8_t>(code);
    else if (code == SDLK_KP_ENTER)
        character = 13;
    else if (code >= 32 && code < 127) {
        char c = static_cast<char>(code);
        const bool shift = (mods & KMOD_SHIFT) != 0;
        if (c >= 'a' && c <= 'z') {
            if (mods & KMOD_ALT)
                c = 0;  // Alt+letter is an extended key: scan code only
            else if (mods & KMOD_CTRL)
                c = static_cast<char>(c - 'a' + 1);
            else if (shift != ((mods & KMOD_CAPS) != 0))
                c = static_cast<char>(c - 'a' + 'A');
        } else if (shift) {
            c = shifted(c);
        }
        character = static_cast<std::uint8_t>(c);
    }
    if (character == 0 && scan == 0)
        return;  // modifiers alone and keys the PC keyboard lacks
    display::queue_key(character, scan);
}

void destroy_window()
{
    Presenter& p = self();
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
    p.page_image.clear();
    p.page_image.shrink_to_fit();
    p.surface_format = nullptr;
    p.surface = nullptr;
    p.surface_current = false;
    p.changed_count = 0;
    p.all_changed = true;
    p.texture_valid = false;
    p.page_shown = -1;
    p.palette_seen = ~0u;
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

} // namespace

bool detect()
{
    Presenter& p = self();
    if (p.video)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;  // no driver could start
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    const bool invisible = driver && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0);
    // SDL falls back to its offscreen driver by itself when there is no display: nobody would
    // see the picture or be able to press a key. Only asked for by name does it count.
    if (!driver || (invisible && !(wanted && names_driver(wanted, driver)))) {
        SDL_Quit();  // everything SDL started, its D-Bus connection too
        return false;
    }
    SDL_Window* probe = SDL_CreateWindow("preludix", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                         display::screen_width, display::screen_rows, SDL_WINDOW_HIDDEN);
    if (!probe) {
        SDL_Quit();  // everything SDL started, its D-Bus connection too
        return false;
    }
    SDL_DestroyWindow(probe);
    p.video = true;
    return true;
}

bool open()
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
    const char* wanted = std::getenv("PRELUDIX_PRESENTER");
    const bool want_texture = wanted && std::strcmp(wanted, "texture") == 0;
    // Nobody looks at an offscreen or dummy window: the plain surface is cheapest there and
    // needs no GPU, real or emulated.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0);
    const bool want_surface = (wanted && std::strcmp(wanted, "surface") == 0) || (invisible && !want_texture);
    auto make_window = [&] {
        p.window = SDL_CreateWindow("preludix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    display::screen_width * scale, display::screen_rows * scale, SDL_WINDOW_RESIZABLE);
        return p.window != nullptr;
    };
    if (!make_window())
        return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // No vsync: the virtual retrace paces, and waiting twice would halve the rate.
    if (!want_surface) {
        p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED);
        if (p.renderer && !want_texture && !renderer_is_hardware(p.renderer)) {
            // A GPU emulated on the CPU scales and uploads slower than drawing the window
            // surface directly; start again with a plain window.
            destroy_window();
            if (!make_window())
                return false;
        }
    }
    if (!p.renderer) {
        // SDL would route the surface through the same emulated GPU; take the plain one.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Surface* surface = SDL_GetWindowSurface(p.window);
        if (surface && surface->format->BytesPerPixel == 4) {
            p.surface_format = SDL_AllocFormat(surface->format->format);
            if (p.surface_format) {
                p.page_image.assign(static_cast<std::size_t>(display::page_width) * display::page_rows, 0);
                SDL_ShowCursor(SDL_DISABLE);
                return true;
            }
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
    SDL_RendererInfo info{};
    if (p.renderer && SDL_GetRendererInfo(p.renderer, &info) == 0)
        return what + "texture on the " + info.name + " renderer";
    return what + "window surface";
}

void pump(display::State&)
{
    Presenter& p = self();
    if (!p.video)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_KEYDOWN:
            take_key(e.key);
            break;
        case SDL_QUIT:
            display::queue_key(27, 1);  // closing the window is ESC
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            p.texture_valid = false;
            break;
        default:
            break;
        }
    }
}

namespace {

// Where the page's 32-bit pixels go: the locked texture, or the presenter's own page image.
struct Rows {
    std::uint32_t* pixels = nullptr;  // first locked row
    int pitch = 0;                    // pixels from one row to the next
};

bool lock_rows(Presenter& p, int top, int count, Rows& rows)
{
    if (p.texture) {
        SDL_Rect band{0, top, display::page_width, count};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(p.texture, &band, &pixels, &pitch) != 0)
            return false;
        rows.pixels = static_cast<std::uint32_t*>(pixels);
        rows.pitch = pitch / 4;
        return true;
    }
    rows.pixels = p.page_image.data() + static_cast<std::size_t>(top) * display::page_width;
    rows.pitch = display::page_width;
    return true;
}

void unlock_rows(Presenter& p)
{
    if (p.texture)
        SDL_UnlockTexture(p.texture);
}

// Brings the page's 32-bit pixels up to date: only the spans written since the last frame,
// everything after a palette change or a change of page.
void update_pixels(Presenter& p, display::State& s)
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
    Rows rows;
    if (!aligned) {
        // A window that starts inside a row or runs past the page: convert the screen's worth
        // from the origin into the first rows, reading nothing beyond display memory.
        if (lock_rows(p, 0, display::screen_rows, rows)) {
            const std::int64_t start = static_cast<std::int64_t>(page) * display::page_stride + s.origin;
            for (int y = 0; y < display::screen_rows; ++y) {
                std::uint32_t* to = rows.pixels + y * rows.pitch;
                for (int x = 0; x < display::screen_width; ++x) {
                    const std::int64_t at = start + static_cast<std::int64_t>(y) * display::page_width + x;
                    to[x] = p.lut[at >= 0 && at < display::memory_size ? s.memory[static_cast<std::size_t>(at)] : 0];
                }
            }
            unlock_rows(p);
        }
        p.texture_valid = false;
        p.all_changed = true;
        display::clean_dirty(dirty, true);
        return;
    }
    p.source.y = s.origin / display::page_width;
    if (!p.texture_valid || p.page_shown != page || dirty.all) {
        if (lock_rows(p, 0, display::page_rows, rows)) {
            for (int y = 0; y < display::page_rows; ++y)
                convert(base + y * display::page_width, rows.pixels + y * rows.pitch, display::page_width, p.lut);
            unlock_rows(p);
            p.texture_valid = true;
            p.page_shown = page;
        }
        p.all_changed = true;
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
    if (!lock_rows(p, top, bottom - top + 1, rows)) {
        p.texture_valid = false;
        return;
    }
    for (int i = 0; i < dirty.count; ++i) {
        const int row = dirty.list[static_cast<std::size_t>(i)];
        const int x0 = dirty.first[static_cast<std::size_t>(row)];
        const int x1 = dirty.last[static_cast<std::size_t>(row)];
        convert(base + row * display::page_width + x0, rows.pixels + (row - top) * rows.pitch + x0, x1 - x0 + 1,
                p.lut);
        if (p.changed_count < display::page_rows)
            p.changed_rows[static_cast<std::size_t>(p.changed_count++)] = static_cast<std::int16_t>(row);
        else
            p.all_changed = true;
        dirty.first[static_cast<std::size_t>(row)] = display::page_width;
        dirty.last[static_cast<std::size_t>(row)] = -1;
    }
    dirty.count = 0;
    unlock_rows(p);
}

// One screen row of the page image into the surface, scale times wide and high.
void expand_row(Presenter& p, SDL_Surface* surface, const SDL_Rect& target, int scale, int y)
{
    const std::uint32_t* from = p.page_image.data() + static_cast<std::size_t>(p.source.y + y) * display::page_width;
    auto* line = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(target.y + y * scale) * surface->pitch;
    auto* first = reinterpret_cast<std::uint32_t*>(line) + target.x;
    switch (scale) {
    case 1:
        std::memcpy(first, from, display::screen_width * 4);
        return;
    case 2:
        for (int x = 0; x < display::screen_width; ++x)
            first[2 * x] = first[2 * x + 1] = from[x];
        break;
    case 3:
        for (int x = 0; x < display::screen_width; ++x)
            first[3 * x] = first[3 * x + 1] = first[3 * x + 2] = from[x];
        break;
    default:
        for (int x = 0; x < display::screen_width; ++x)
            for (int k = 0; k < scale; ++k)
                first[x * scale + k] = from[x];
    }
    for (int k = 1; k < scale; ++k)
        std::memcpy(line + static_cast<std::size_t>(k) * surface->pitch + target.x * 4, first,
                    static_cast<std::size_t>(display::screen_width) * scale * 4);
}

// Copies the window's rows of the page image into the window surface at the whole-factor
// scale, centred, the border black. When the window only slid, the surface's rows are moved and
// only the rows that came into view or changed are drawn.
void blit_to_surface(Presenter& p)
{
    SDL_Surface* surface = SDL_GetWindowSurface(p.window);
    if (!surface || surface->format->BytesPerPixel != 4)
        return;
    int scale = 1;
    const SDL_Rect target = target_rect(surface->w, surface->h, scale);
    if (surface != p.surface || surface->w != p.surface_w || surface->h != p.surface_h) {
        SDL_FillRect(surface, nullptr, 0);  // new size: the border starts black
        p.surface = surface;
        p.surface_w = surface->w;
        p.surface_h = surface->h;
        p.surface_current = false;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    auto* out = static_cast<std::uint8_t*>(surface->pixels);
    const bool inside = target.x >= 0 && target.y >= 0;
    const int slide = p.source.y - p.surface_row;
    if (inside && p.surface_current && !p.all_changed && slide > -display::screen_rows && slide < display::screen_rows) {
        const std::size_t line = static_cast<std::size_t>(surface->pitch);
        const std::size_t kept = static_cast<std::size_t>(display::screen_rows - (slide < 0 ? -slide : slide)) * scale * line;
        std::uint8_t* top = out + static_cast<std::size_t>(target.y) * line;
        if (slide > 0)
            std::memmove(top, top + static_cast<std::size_t>(slide) * scale * line, kept);
        else if (slide < 0)
            std::memmove(top + static_cast<std::size_t>(-slide) * scale * line, top, kept);
        const int fresh_from = slide > 0 ? display::screen_rows - slide : 0;
        const int fresh_to = slide > 0 ? display::screen_rows : -slide;
        for (int y = fresh_from; y < fresh_to; ++y)
            expand_row(p, surface, target, scale, y);
        for (int i = 0; i < p.changed_count; ++i) {
            const int y = p.changed_rows[static_cast<std::size_t>(i)] - p.source.y;
            if (y >= 0 && y < display::screen_rows && (y < fresh_from || y >= fresh_to))
                expand_row(p, surface, target, scale, y);
        }
    } else if (inside) {
        for (int y = 0; y < display::screen_rows; ++y)
            expand_row(p, surface, target, scale, y);
    } else {
        // A window smaller than the picture: its middle, pixel by pixel.
        for (int y = 0; y < display::screen_rows; ++y) {
            const std::uint32_t* from = p.page_image.data() + static_cast<std::size_t>(p.source.y + y) * display::page_width;
            for (int dy = target.y + y * scale; dy < target.y + (y + 1) * scale; ++dy) {
                if (dy < 0 || dy >= surface->h)
                    continue;
                auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(dy) * surface->pitch);
                for (int dx = target.x < 0 ? 0 : target.x; dx < surface->w && dx < target.x + target.w; ++dx)
                    row[dx] = from[(dx - target.x) / scale];
            }
        }
    }
    p.surface_current = inside;
    p.surface_row = p.source.y;
    p.changed_count = 0;
    p.all_changed = false;
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(p.window);
}

} // namespace

void present(display::State& s, bool render)
{
    Presenter& p = self();
    pump(s);
    if (!p.window || (!p.texture && p.page_image.empty()))
        return;
    update_pixels(p, s);
    if (!render)
        return;
    if (p.texture) {
        int scale = 1;
        SDL_Rect target{};
        draw(p, scale, target);
        SDL_RenderPresent(p.renderer);
    } else {
        blit_to_surface(p);
    }
}

bool read_screen(std::uint32_t* pixels)
{
    Presenter& p = self();
    if (!p.window || (!p.texture && p.page_image.empty()))
        return false;
    if (!p.texture) {
        blit_to_surface(p);
        SDL_Surface* surface = SDL_GetWindowSurface(p.window);
        if (!surface || surface->format->BytesPerPixel != 4)
            return false;
        int scale = 1;
        const SDL_Rect target = target_rect(surface->w, surface->h, scale);
        if (target.x < 0 || target.y < 0)
            return false;  // the window is too small to hold the picture
        for (int y = 0; y < display::screen_rows; ++y)
            for (int x = 0; x < display::screen_width; ++x) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(
                    static_cast<const std::uint8_t*>(surface->pixels) +
                    static_cast<std::size_t>(target.y + y * scale) * surface->pitch);
                Uint8 r = 0, g = 0, b = 0;
                SDL_GetRGB(row[target.x + x * scale], surface->format, &r, &g, &b);
                pixels[y * display::screen_width + x] = static_cast<std::uint32_t>(r) << 16 | g << 8 | b;
            }
        return true;
    }
    int scale = 1;
    SDL_Rect target{};
    draw(p, scale, target);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(p.renderer, &width, &height);
    if (target.x < 0 || target.y < 0 || target.x + target.w > width || target.y + target.h > height)
        return false;  // the window is too small to hold the picture
    std::vector<std::uint32_t> shown(static_cast<std::size_t>(target.w) * static_cast<std::size_t>(target.h));
    if (SDL_RenderReadPixels(p.renderer, &target, SDL_PIXELFORMAT_ARGB8888, shown.data(), target.w * 4) != 0)
        return false;
    for (int y = 0; y < display::screen_rows; ++y)
        for (int x = 0; x < display::screen_width; ++x)
            pixels[y * display::screen_width + x] =
                shown[static_cast<std::size_t>(y * scale) * static_cast<std::size_t>(target.w) +
                      static_cast<std::size_t>(x * scale)] & 0xffffffu;
    return true;
}

void set_window_size(int width, int height)
{
    Presenter& p = self();
    if (p.window)
        SDL_SetWindowSize(p.window, width, height);
}

void shutdown()
{
    Presenter& p = self();
    destroy_window();
    if (p.video)
        SDL_Quit();  // everything SDL started, its D-Bus connection too
    p.video = false;
}

} // namespace intro::presenter
