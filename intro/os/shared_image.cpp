// The shared-memory picture: Xlib and its MIT-SHM extension reached through the libraries SDL's
// X11 driver loaded, so that the program links no X library of its own.
#include "intro/os/shared_image.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstring>

namespace intro::os::shared_image {

namespace {

// The Xlib calls used here, found once.
struct Xlib {
    bool loaded = false;
    Status (*get_window_attributes)(Display*, Window, XWindowAttributes*) = nullptr;
    GC (*create_gc)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
    int (*free_gc)(Display*, GC) = nullptr;
    int (*set_foreground)(Display*, GC, unsigned long) = nullptr;
    int (*fill_rectangles)(Display*, Drawable, GC, XRectangle*, int) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    int (*flush)(Display*) = nullptr;
    unsigned long (*next_request)(Display*) = nullptr;
    Bool (*check_typed_event)(Display*, int, XEvent*) = nullptr;
    int (*shm_get_event_base)(Display*) = nullptr;
    XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
    XImage* (*get_image)(Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
    char* (*display_string)(Display*) = nullptr;
    Bool (*shm_query_extension)(Display*) = nullptr;
    XImage* (*shm_create_image)(Display*, Visual*, unsigned int, int, char*, XShmSegmentInfo*, unsigned int,
                                unsigned int) = nullptr;
    Bool (*shm_attach)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*shm_detach)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*shm_put_image)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int,
                          Bool) = nullptr;
};

template <typename F>
bool find(void* library, const char* name, F& f)
{
    f = library ? reinterpret_cast<F>(::dlsym(library, name)) : nullptr;
    return f != nullptr;
}

const Xlib* xlib()
{
    static Xlib x;
    static bool tried = false;
    if (tried)
        return x.loaded ? &x : nullptr;
    tried = true;
    // The same libraries SDL's driver loaded: nothing new comes into the process.
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    void* xext = ::dlopen("libXext.so.6", RTLD_NOW | RTLD_NOLOAD);
    x.loaded = find(x11, "XGetWindowAttributes", x.get_window_attributes) && find(x11, "XCreateGC", x.create_gc) &&
               find(x11, "XFreeGC", x.free_gc) && find(x11, "XSetForeground", x.set_foreground) &&
               find(x11, "XFillRectangles", x.fill_rectangles) && find(x11, "XSync", x.sync) &&
               find(x11, "XFlush", x.flush) && find(x11, "XNextRequest", x.next_request) &&
               find(x11, "XCheckTypedEvent", x.check_typed_event) &&
               find(xext, "XShmGetEventBase", x.shm_get_event_base) &&
               find(x11, "XSetErrorHandler", x.set_error_handler) && find(x11, "XGetImage", x.get_image) &&
               find(x11, "XDisplayString", x.display_string) &&
               find(xext, "XShmQueryExtension", x.shm_query_extension) &&
               find(xext, "XShmCreateImage", x.shm_create_image) && find(xext, "XShmAttach", x.shm_attach) &&
               find(xext, "XShmDetach", x.shm_detach) && find(xext, "XShmPutImage", x.shm_put_image);
    return x.loaded ? &x : nullptr;
}

// A segment id means something only to a server on this machine.
bool is_local(const char* name)
{
    return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

bool request_failed = false;

int note_error(Display*, XErrorEvent*)
{
    request_failed = true;
    return 0;
}

// The part of a mask's colour that an 8-bit value gives.
std::uint32_t place(std::uint32_t mask, std::uint8_t value)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t v = bits >= 8 ? static_cast<std::uint32_t>(value) << (bits - 8) : value >> (8 - bits);
    return (v << shift) & mask;
}

} // namespace

std::uint32_t pixel(const PixelFormat& f, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return place(f.red_mask, red) | place(f.green_mask, green) | place(f.blue_mask, blue);
}

bool create(Image& im, void* display_handle, unsigned long window, int width, int height)
{
    im = Image{};
    const Xlib* x = xlib();
    auto* display = static_cast<Display*>(display_handle);
    if (!x || !display || width <= 0 || height <= 0 || !is_local(x->display_string(display)) ||
        !x->shm_query_extension(display))
        return false;
    XWindowAttributes attributes{};
    if (!x->get_window_attributes(display, window, &attributes) || !attributes.visual ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor))
        return false;
    auto* info = new XShmSegmentInfo{};
    info->shmid = -1;
    XImage* image = x->shm_create_image(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                        nullptr, info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    auto give_up = [&] {
        if (image) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        if (info->shmaddr && info->shmaddr != reinterpret_cast<char*>(-1))
            ::shmdt(info->shmaddr);
        if (info->shmid >= 0)
            ::shmctl(info->shmid, IPC_RMID, nullptr);
        delete info;
        return false;
    };
    if (!image || image->bits_per_pixel != 32 || image->bytes_per_line < width * 4)
        return give_up();
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
    info->shmid = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info->shmid < 0)
        return give_up();
    info->shmaddr = static_cast<char*>(::shmat(info->shmid, nullptr, 0));
    if (info->shmaddr == reinterpret_cast<char*>(-1))
        return give_up();
    info->readOnly = True;
    image->data = info->shmaddr;
    // The server answers a segment it cannot attach with an error, not a result.
    x->sync(display, False);
    request_failed = false;
    const XErrorHandler before = x->set_error_handler(note_error);
    const bool attached = x->shm_attach(display, info) && (x->sync(display, False), !request_failed);
    x->set_error_handler(before);
    if (!attached)
        return give_up();
    // Gone from the system as soon as both sides let go of it, however the program ends.
    ::shmctl(info->shmid, IPC_RMID, nullptr);
    info->shmid = -1;
    GC gc = x->create_gc(display, window, 0, nullptr);
    if (!gc) {
        x->shm_detach(display, info);
        x->sync(display, False);
        return give_up();
    }
    im.display = display;
    im.window = window;
    im.image = image;
    im.gc = gc;
    im.segment = info;
    im.attached = true;
    im.pixels = reinterpret_cast<std::uint8_t*>(info->shmaddr);
    im.pitch = image->bytes_per_line;
    im.width = width;
    im.height = height;
    im.completion_type = x->shm_get_event_base(display) + ShmCompletion;
    im.format = PixelFormat{static_cast<std::uint32_t>(attributes.visual->red_mask),
                            static_cast<std::uint32_t>(attributes.visual->green_mask),
                            static_cast<std::uint32_t>(attributes.visual->blue_mask)};
    return true;
}

void destroy(Image& im, bool server_alive)
{
    const Xlib* x = xlib();
    auto* display = static_cast<Display*>(im.display);
    auto* info = static_cast<XShmSegmentInfo*>(im.segment);
    if (x && display && server_alive) {
        if (im.attached && info)
            x->shm_detach(display, info);
        if (im.gc)
            x->free_gc(display, static_cast<GC>(im.gc));
        x->sync(display, False);  // the server has let go before the memory goes
    }
    if (auto* image = static_cast<XImage*>(im.image)) {
        image->data = nullptr;
        XDestroyImage(image);
    }
    if (info) {
        if (info->shmaddr && info->shmaddr != reinterpret_cast<char*>(-1))
            ::shmdt(info->shmaddr);
        if (info->shmid >= 0)
            ::shmctl(info->shmid, IPC_RMID, nullptr);
        delete info;
    }
    im = Image{};
}

void put(Image& im, const Rect& from, int x_at, int y_at)
{
    const Xlib* x = xlib();
    if (!x || !im.image || from.width <= 0 || from.height <= 0)
        return;
    auto* display = static_cast<Display*>(im.display);
    settle(im);
    im.put_serial = x->next_request(display);
    x->shm_put_image(display, im.window, static_cast<GC>(im.gc), static_cast<XImage*>(im.image), from.x, from.y,
                     x_at, y_at, static_cast<unsigned>(from.width), static_cast<unsigned>(from.height), True);
    x->flush(display);
    im.pending = true;
}

void take_completion(Image& im)
{
    const Xlib* x = xlib();
    if (!x || !im.pending)
        return;
    XEvent e;
    while (im.pending && x->check_typed_event(static_cast<Display*>(im.display), im.completion_type, &e))
        // An earlier put's word, after a round trip settled it, says nothing of the last one.
        if (e.xany.serial >= im.put_serial)
            im.pending = false;
}

void settle(Image& im)
{
    take_completion(im);
    if (!im.pending)
        return;
    // Its word was taken by someone else's event loop or is still on its way: after a round
    // trip the server has done every request before it.
    xlib()->sync(static_cast<Display*>(im.display), False);
    im.pending = false;
}

void fill_black(Image& im, const Rect* rects, int count)
{
    const Xlib* x = xlib();
    if (!x || !im.gc || count <= 0)
        return;
    XRectangle boxes[8];
    int n = 0;
    for (int i = 0; i < count && n < 8; ++i)
        if (rects[i].width > 0 && rects[i].height > 0)
            boxes[n++] = XRectangle{static_cast<short>(rects[i].x), static_cast<short>(rects[i].y),
                                    static_cast<unsigned short>(rects[i].width),
                                    static_cast<unsigned short>(rects[i].height)};
    auto* display = static_cast<Display*>(im.display);
    x->set_foreground(display, static_cast<GC>(im.gc), 0);
    if (n > 0)
        x->fill_rectangles(display, im.window, static_cast<GC>(im.gc), boxes, n);
}

bool window_size(Image& im, int& width, int& height)
{
    const Xlib* x = xlib();
    XWindowAttributes attributes{};
    if (!x || !im.display || !x->get_window_attributes(static_cast<Display*>(im.display), im.window, &attributes))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool read_window(Image& im, const Rect& area, std::uint32_t* rgb)
{
    const Xlib* x = xlib();
    if (!x || !im.display || area.width <= 0 || area.height <= 0)
        return false;
    // A rectangle the window does not hold is an error of the server's, not the program's end.
    auto* display = static_cast<Display*>(im.display);
    x->sync(display, False);
    request_failed = false;
    const XErrorHandler before = x->set_error_handler(note_error);
    XImage* shown = x->get_image(display, im.window, area.x, area.y, static_cast<unsigned>(area.width),
                                 static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    x->set_error_handler(before);
    if (!shown || request_failed) {
        if (shown)
            XDestroyImage(shown);
        return false;
    }
    const bool ok = shown->bits_per_pixel == 32;
    if (ok) {
        const PixelFormat& f = im.format;
        auto channel = [](std::uint32_t value, std::uint32_t mask) {
            const int bits = std::popcount(mask);
            const std::uint32_t v = (value & mask) >> std::countr_zero(mask);
            return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
        };
        for (int y = 0; y < area.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(shown->data + static_cast<std::ptrdiff_t>(y) *
                                                                                      shown->bytes_per_line);
            for (int i = 0; i < area.width; ++i) {
                const std::uint32_t v = row[i];
                rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width) + static_cast<std::size_t>(i)] =
                    channel(v, f.red_mask) << 16 | channel(v, f.green_mask) << 8 | channel(v, f.blue_mask);
            }
        }
    }
    XDestroyImage(shown);
    return ok;
}

} // namespace intro::os::shared_image
