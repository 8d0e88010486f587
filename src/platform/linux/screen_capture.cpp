// Screen and window pictures on X11.
//
// The pixels come through MIT-SHM where the server offers it: the server writes them straight into
// a shared memory segment, which saves the copy through the socket (about 3 ms instead of about 20
// for a 1080p screen). The segment is kept for the thread's life and only grows, so repeated
// captures allocate nothing new. Without MIT-SHM (a remote display) plain XGetImage does the same.
//
// A window's own picture: with a compositing manager every top-level window draws into a pixmap
// of its own (XComposite), which holds the whole window even where others cover it. The same
// pictures, laid over each other in stacking order, give the screen without one of the windows:
// the program's overlay is left out so, and its translucent layers with it.

#include "platform/screen_capture.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/linux/x_display.hpp"

namespace platform {

namespace {

struct Span {
    std::int64_t x, y, width, height;
};

// The part of `inner` inside `outer`, empty when they do not meet.
Span clip(const Span& inner, const Span& outer) {
    const std::int64_t left = std::max(inner.x, outer.x);
    const std::int64_t top = std::max(inner.y, outer.y);
    const std::int64_t right = std::min(inner.x + inner.width, outer.x + outer.width);
    const std::int64_t bottom = std::min(inner.y + inner.height, outer.y + outer.height);
    return {left, top, std::max<std::int64_t>(0, right - left), std::max<std::int64_t>(0, bottom - top)};
}

// How far a channel's mask lies from bit 0, and its width.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask) {
        if (!mask) return;
        while (!(mask & 1)) mask >>= 1, ++shift;
        while (mask & 1) mask >>= 1, ++bits;
    }
    unsigned char of(unsigned long pixel) const {
        if (bits == 0) return 0;
        const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
        return static_cast<unsigned char>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
    }
};

// Copies an image's rows into the picture at (dx, dy). An image of a pixmap carries no colour masks
// (a pixmap has no visual); those of the visual it was drawn with stand in.
void copy_image(const XImage& image, const Visual* visual, common::Picture& picture, std::int32_t dx, std::int32_t dy) {
    const bool own = image.red_mask || image.green_mask || image.blue_mask;
    const unsigned long red_mask = own ? image.red_mask : visual->red_mask;
    const unsigned long green_mask = own ? image.green_mask : visual->green_mask;
    const unsigned long blue_mask = own ? image.blue_mask : visual->blue_mask;
    const bool plain = image.bits_per_pixel == 32 && image.byte_order == LSBFirst && red_mask == 0xff0000 &&
                       green_mask == 0xff00 && blue_mask == 0xff;
    for (int y = 0; y < image.height; ++y) {
        unsigned char* out = picture.row(dy + y) + static_cast<std::size_t>(dx) * 4;
        if (plain) {
            std::memcpy(out, image.data + static_cast<std::size_t>(y) * image.bytes_per_line,
                        static_cast<std::size_t>(image.width) * 4);
            continue;
        }
        // Any other layout (16-bit screens, other byte orders), pixel by pixel.
        const Channel red(red_mask), green(green_mask), blue(blue_mask);
        for (int x = 0; x < image.width; ++x, out += 4) {
            const unsigned long pixel = XGetPixel(const_cast<XImage*>(&image), x, y);
            out[0] = blue.of(pixel);
            out[1] = green.of(pixel);
            out[2] = red.of(pixel);
            out[3] = 0;
        }
    }
}

// Lays `part` of a window's picture (its pixels at `from_x`, `from_y` in `from`) over the picture at
// (`to_x`, `to_y`). A window with an alpha channel is blended over what lies below it (its pixels
// are premultiplied, as X keeps them); any other covers it.
void lay_over(const common::Picture& from, std::int32_t from_x, std::int32_t from_y, common::Picture& to,
              std::int32_t to_x, std::int32_t to_y, std::int32_t width, std::int32_t height, bool alpha) {
    for (std::int32_t y = 0; y < height; ++y) {
        const unsigned char* in = from.row(from_y + y) + static_cast<std::size_t>(from_x) * 4;
        unsigned char* out = to.row(to_y + y) + static_cast<std::size_t>(to_x) * 4;
        if (!alpha) {
            std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
            const unsigned keep = 255u - in[3];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>(std::min(255u, in[c] + (out[c] * keep + 127) / 255));
        }
    }
}

class X11ScreenCapture final : public ScreenCapture {
public:
    // The thread's display may be closed already; the server lets go of the segment with it.
    ~X11ScreenCapture() override {
        if (segment_size_) shmdt(segment_.shmaddr);
    }

    Grab grab_screen(const WindowRect& rect) override {
        Display* display = connect();
        if (!display) return {{}, "no X display"};
        if (!fits(rect)) return {{}, "the area is empty or too large"};
        Grab grab{common::Picture(rect.width, rect.height), {}};
        const Window root = DefaultRootWindow(display);
        const int screen = DefaultScreen(display);
        const Span want{rect.x, rect.y, rect.width, rect.height};
        const Span visible = clip(want, {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
        if (visible.width == 0) return grab;
        grab.error =
            copy(display, root, DefaultVisual(display, screen), DefaultDepth(display, screen), visible, grab.picture,
                 static_cast<std::int32_t>(visible.x - want.x), static_cast<std::int32_t>(visible.y - want.y));
        return grab;
    }

    Grab grab_screen_without(const WindowRect& rect, WindowHandle left_out) override {
        Display* display = connect();
        if (!display) return {{}, "no X display"};
        if (!composite_) return {{}, "the display cannot keep window pictures (no Composite extension)"};
        if (!compositing()) return {{}, "no compositing manager runs"};
        if (!fits(rect)) return {{}, "the area is empty or too large"};
        const Window root = DefaultRootWindow(display);
        const int screen = DefaultScreen(display);
        const Span want{rect.x, rect.y, rect.width, rect.height};
        Grab grab{common::Picture(rect.width, rect.height), {}};
        // The background: the wallpaper as desktops publish it for compositing managers; without
        // one, what the screen shows, which is the manager's own background where no window lies.
        if (!lay_wallpaper(display, root, want, grab.picture)) {
            const Span visible = clip(want, {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
            if (visible.width > 0) {
                grab.error = copy(display, root, DefaultVisual(display, screen), DefaultDepth(display, screen), visible,
                                  grab.picture, static_cast<std::int32_t>(visible.x - want.x),
                                  static_cast<std::int32_t>(visible.y - want.y));
                if (!grab.ok()) return grab;
            }
        }
        const Window hidden = left_out && left_out <= 0xffffffffu
                                  ? x11::top_level_window(display, root, static_cast<Window>(left_out))
                                  : None;
        Window root_back = None, parent = None, *children = nullptr;
        unsigned count = 0;
        {
            x11::ErrorTrap trap(display);
            if (!XQueryTree(display, root, &root_back, &parent, &children, &count) || trap.failed())
                return {{}, "the windows on the screen cannot be listed"};
        }
        // Bottom first.
        for (unsigned i = 0; i < count; ++i)
            if (children[i] != hidden) lay_window(display, children[i], want, grab.picture);
        if (children) XFree(children);
        XFlush(display);
        return grab;
    }

    bool is_window(WindowHandle handle) override {
        Display* display = connect();
        if (!display || handle == 0 || handle > 0xffffffffu) return false;
        XWindowAttributes attributes;
        x11::ErrorTrap trap(display);
        const Status status = XGetWindowAttributes(display, static_cast<Window>(handle), &attributes);
        return status != 0 && !trap.failed();
    }

    bool compositing() override {
        Display* display = connect();
        return display && XGetSelectionOwner(display, compositor_selection_) != None;
    }

    Grab grab_window(WindowHandle handle, const WindowRect& rect) override {
        Display* display = connect();
        if (!display) return {{}, "no X display"};
        if (!composite_) return {{}, "the display cannot keep window pictures (no Composite extension)"};
        if (!compositing()) return {{}, "no compositing manager runs"};
        if (!fits(rect)) return {{}, "the window is empty or too large"};
        const Window root = DefaultRootWindow(display);
        const Window top = x11::top_level_window(display, root, static_cast<Window>(handle));
        if (top == None) return {{}, "the handle names no window below the root"};
        XWindowAttributes attributes;
        {
            x11::ErrorTrap trap(display);
            if (!XGetWindowAttributes(display, top, &attributes) || trap.failed()) return {{}, "the window has gone"};
        }
        if (attributes.map_state != IsViewable) return {{}, "the window is not shown"};
        Pixmap pixmap = None;
        {
            x11::ErrorTrap trap(display);
            pixmap = XCompositeNameWindowPixmap(display, top);
            if (trap.failed()) return {{}, "the compositing manager keeps no picture of the window"};
        }
        // The pixmap covers the top-level window with its border, from its outer corner.
        const Span window_area{attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                               attributes.height + 2 * attributes.border_width};
        const Span want{rect.x, rect.y, rect.width, rect.height};
        const Span inside = clip(want, window_area);
        Grab grab{common::Picture(rect.width, rect.height), {}};
        if (inside.width > 0)
            grab.error =
                copy(display, pixmap, attributes.visual, attributes.depth,
                     {inside.x - window_area.x, inside.y - window_area.y, inside.width, inside.height}, grab.picture,
                     static_cast<std::int32_t>(inside.x - want.x), static_cast<std::int32_t>(inside.y - want.y));
        XFreePixmap(display, pixmap);
        XFlush(display);
        return grab;
    }

private:
    static bool fits(const WindowRect& rect) {
        return rect.width > 0 && rect.height > 0 &&
               std::int64_t{rect.width} * rect.height * 4 <= std::int64_t{INT32_MAX};
    }

    Display* connect() {
        Display* display = x11::this_thread_display();
        if (display && display != display_) {
            release_segment();
            display_ = display;
            int major = 0, minor = 0;
            Bool pixmaps = False;
            shm_ = XShmQueryVersion(display, &major, &minor, &pixmaps);
            int event_base = 0, error_base = 0;
            composite_ = XCompositeQueryExtension(display, &event_base, &error_base) &&
                         XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2);
            const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
            compositor_selection_ = XInternAtom(display, name.c_str(), False);
            wallpaper_ = XInternAtom(display, "_XROOTPMAP_ID", False);
        }
        return display;
    }

    // Copies the wallpaper's pixels under `want` into the picture; false when none is published
    // or it does not cover `want`.
    bool lay_wallpaper(Display* display, Window root, const Span& want, common::Picture& picture) {
        long pixmap = 0;
        if (x11::read_longs(display, root, wallpaper_, XA_PIXMAP, &pixmap, 1) != 1 || pixmap == 0) return false;
        Window pixmap_root = None;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        {
            x11::ErrorTrap trap(display);
            if (!XGetGeometry(display, static_cast<Pixmap>(pixmap), &pixmap_root, &x, &y, &width, &height, &border,
                              &depth) ||
                trap.failed())
                return false;
        }
        const int screen = DefaultScreen(display);
        if (static_cast<int>(depth) != DefaultDepth(display, screen)) return false;
        const Span inside = clip(want, {0, 0, width, height});
        if (inside.width != want.width || inside.height != want.height) return false;
        return copy(display, static_cast<Pixmap>(pixmap), DefaultVisual(display, screen), static_cast<int>(depth), want,
                    picture, 0, 0)
            .empty();
    }

    // Lays a top-level window's own picture, where its shape lets it show, over the picture of
    // the screen at `want`. A window that is not shown, or of which no picture is kept, adds nothing.
    void lay_window(Display* display, Window window, const Span& want, common::Picture& picture) {
        XWindowAttributes attributes;
        {
            x11::ErrorTrap trap(display);
            if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) return;
        }
        if (attributes.c_class == InputOnly || attributes.map_state != IsViewable) return;
        const int border = attributes.border_width;
        const Span outer{attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border};
        const Span inside = clip(want, outer);
        if (inside.width == 0) return;
        Pixmap pixmap = None;
        {
            x11::ErrorTrap trap(display);
            pixmap = XCompositeNameWindowPixmap(display, window);
            if (trap.failed()) return;
        }
        common::Picture own(static_cast<std::int32_t>(inside.width), static_cast<std::int32_t>(inside.height));
        const bool read = copy(display, pixmap, attributes.visual, attributes.depth,
                               {inside.x - outer.x, inside.y - outer.y, inside.width, inside.height}, own, 0, 0)
                              .empty();
        XFreePixmap(display, pixmap);
        if (!read) return;
        // The bounding shape, from the window's inner corner; an unshaped window answers its
        // whole outer rectangle.
        int shapes = 0, ordering = 0;
        XRectangle* rects = nullptr;
        XRectangle whole{static_cast<short>(-border), static_cast<short>(-border),
                         static_cast<unsigned short>(outer.width), static_cast<unsigned short>(outer.height)};
        {
            x11::ErrorTrap trap(display);
            rects = XShapeGetRectangles(display, window, ShapeBounding, &shapes, &ordering);
            if (trap.failed()) {
                // A server without the shape extension: every window is its rectangle.
                if (rects) XFree(rects);
                rects = nullptr;
                shapes = 1;
            }
        }
        const XRectangle* shape = rects ? rects : &whole;
        const bool alpha = attributes.depth == 32;
        for (int i = 0; i < shapes; ++i) {
            const Span part =
                clip({outer.x + border + shape[i].x, outer.y + border + shape[i].y, shape[i].width, shape[i].height},
                     inside);
            if (part.width == 0) continue;
            lay_over(own, static_cast<std::int32_t>(part.x - inside.x), static_cast<std::int32_t>(part.y - inside.y),
                     picture, static_cast<std::int32_t>(part.x - want.x), static_cast<std::int32_t>(part.y - want.y),
                     static_cast<std::int32_t>(part.width), static_cast<std::int32_t>(part.height), alpha);
        }
        if (rects) XFree(rects);
    }

    // Copies the area of the drawable into the picture at (dx, dy). An error text, or empty.
    std::string copy(Display* display, Drawable drawable, Visual* visual, int depth, const Span& area,
                     common::Picture& picture, std::int32_t dx, std::int32_t dy) {
        const int width = static_cast<int>(area.width), height = static_cast<int>(area.height);
        if (shm_ && ensure_segment(display, static_cast<std::size_t>(width) * height * 4)) {
            XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment_,
                                            static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (image && static_cast<std::size_t>(image->bytes_per_line) * height <= segment_size_) {
                image->data = segment_.shmaddr;
                x11::ErrorTrap trap(display);
                const Bool got = XShmGetImage(display, drawable, image, static_cast<int>(area.x),
                                              static_cast<int>(area.y), AllPlanes);
                const bool failed = !got || trap.failed();
                if (!failed) copy_image(*image, visual, picture, dx, dy);
                XDestroyImage(image);  // the header only: the data is the segment's
                if (!failed) return {};
            } else if (image) {
                XDestroyImage(image);
            }
        }
        x11::ErrorTrap trap(display);
        XImage* image = XGetImage(display, drawable, static_cast<int>(area.x), static_cast<int>(area.y),
                                  static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image || trap.failed()) {
            if (image) XDestroyImage(image);
            return "the display gave no pixels for the area";
        }
        copy_image(*image, visual, picture, dx, dy);
        XDestroyImage(image);
        return {};
    }

    // A shared segment of at least `size` bytes, attached to the server; false when none can be.
    bool ensure_segment(Display* display, std::size_t size) {
        if (segment_size_ >= size) return true;
        release_segment();
        segment_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (segment_.shmid < 0) return false;
        void* address = shmat(segment_.shmid, nullptr, 0);
        // Marked for removal at once: it goes when both sides detach, even if this process dies.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1)) {
            segment_.shmid = -1;
            return false;
        }
        segment_.shmaddr = static_cast<char*>(address);
        segment_.readOnly = False;
        x11::ErrorTrap trap(display);
        XShmAttach(display, &segment_);
        if (trap.failed()) {
            // A server on another machine cannot see our memory: plain requests from now on.
            shmdt(segment_.shmaddr);
            segment_ = {};
            segment_.shmid = -1;
            shm_ = false;
            return false;
        }
        attached_ = display;
        segment_size_ = size;
        return true;
    }

    void release_segment() {
        if (segment_size_ == 0) return;
        if (attached_) {
            XShmDetach(attached_, &segment_);
            XSync(attached_, False);
        }
        shmdt(segment_.shmaddr);
        segment_ = {};
        segment_.shmid = -1;
        segment_size_ = 0;
        attached_ = nullptr;
    }

    Display* display_ = nullptr;
    bool shm_ = false;
    bool composite_ = false;
    Atom compositor_selection_ = None;
    Atom wallpaper_ = None;
    XShmSegmentInfo segment_{};
    std::size_t segment_size_ = 0;
    Display* attached_ = nullptr;
};

}  // namespace

ScreenCapture& screen_capture_for_this_thread() {
    thread_local X11ScreenCapture capture;
    return capture;
}

}  // namespace platform
