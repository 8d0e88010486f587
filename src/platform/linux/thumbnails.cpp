// Live thumbnails on X11, drawn by the program itself.
//
// Each thumbnail is a child window of ours inside the destination, with an empty input shape so
// clicks go to the destination. The source is scaled into it by the server (XRender), from the
// picture that the compositing manager keeps of the source (whole even where covered), else from
// what the screen shows of it. XDamage tells when the source changed; one thread redraws, at most
// ten times a second per thumbnail, and sleeps while every source is still. A copy of the last
// picture is kept on the server, so a source that went away still shows what it last showed.

#include "platform/thumbnails.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/res.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>

#include "platform/detached_thread.hpp"
#include "platform/linux/x_display.hpp"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawPeriod = std::chrono::milliseconds(100);

struct Thumb {
    Window source = None;
    Window source_top = None;  // the source's top-level window (its frame under a window manager)
    Window destination = None;
    Damage damage = None;
    Window child = None;
    Pixmap backing = None;
    Picture backing_picture = None;
    WindowRect placed;
    bool dirty = false;
    Clock::time_point last_draw{};
};

class Drawer {
public:
    ~Drawer() {
        if (display_) XCloseDisplay(display_);
    }

    bool open() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        root_ = DefaultRootWindow(display_);
        int error_base = 0, major = 0, minor = 0;
        render_ = XRenderQueryExtension(display_, &render_event_, &error_base);
        damage_ = XDamageQueryExtension(display_, &damage_event_, &error_base);
        composite_ = XCompositeQueryExtension(display_, &major, &error_base) &&
                     XCompositeQueryVersion(display_, &major, &minor) && (major > 0 || minor >= 2);
        int shape_event = 0;
        shape_ = XShapeQueryExtension(display_, &shape_event, &error_base);
        wm_state_ = XInternAtom(display_, "WM_STATE", False);
        const std::string cm = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
        compositor_ = XInternAtom(display_, cm.c_str(), False);
        return true;
    }

    int connection() const { return ConnectionNumber(display_); }

    Thumbnails::Made create(WindowHandle source, WindowHandle destination) {
        if (!render_) return {0, "the display cannot scale pictures (no RENDER extension)"};
        if (!top_level_window(source)) return {0, "the source is not a top-level window"};
        if (!top_level_window(destination) || !ours(destination))
            return {0, "the destination is not a top-level window of this program"};
        Thumb thumb;
        thumb.source = static_cast<Window>(source);
        thumb.destination = static_cast<Window>(destination);
        follow_source(thumb);
        const Thumbnails::Id id = ++last_id_;
        thumbs_.emplace(id, thumb);
        return {id, {}};
    }

    common::Failure place(Thumbnails::Id id, const WindowRect& rect) {
        auto it = thumbs_.find(id);
        if (it == thumbs_.end()) return "no such thumbnail";
        Thumb& thumb = it->second;
        if (rect.width <= 0 || rect.height <= 0) return "the thumbnail's rectangle is empty";
        x11::ErrorTrap trap(display_);
        if (thumb.child == None) {
            XWindowAttributes destination;
            if (!XGetWindowAttributes(display_, thumb.destination, &destination) || trap.failed())
                return "the destination window has gone";
            XRenderPictFormat* format = XRenderFindVisualFormat(display_, destination.visual);
            if (!format) return "the destination's pixel format cannot be drawn into";
            XSetWindowAttributes attributes{};
            attributes.background_pixmap = None;
            attributes.border_pixel = 0;
            attributes.event_mask = ExposureMask;
            thumb.child = XCreateWindow(display_, thumb.destination, rect.x, rect.y, static_cast<unsigned>(rect.width),
                                        static_cast<unsigned>(rect.height), 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
            thumb.backing = XCreatePixmap(display_, thumb.child, static_cast<unsigned>(rect.width),
                                          static_cast<unsigned>(rect.height), static_cast<unsigned>(destination.depth));
            thumb.backing_picture = XRenderCreatePicture(display_, thumb.backing, format, 0, nullptr);
            black(thumb, rect);
            if (shape_)
                XShapeCombineRectangles(display_, thumb.child, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
            XMapRaised(display_, thumb.child);
        } else {
            XMoveResizeWindow(display_, thumb.child, rect.x, rect.y, static_cast<unsigned>(rect.width),
                              static_cast<unsigned>(rect.height));
        }
        if (trap.failed()) return "the thumbnail could not be placed in the destination";
        thumb.placed = rect;
        draw(thumb);
        return {};
    }

    common::Failure remove(Thumbnails::Id id) {
        auto it = thumbs_.find(id);
        if (it == thumbs_.end()) return "no such thumbnail";
        release(it->second);
        thumbs_.erase(it);
        XSync(display_, False);
        return {};
    }

    // Handles what the server sent; draws what is due. Answers how long the thread may sleep.
    int handle_events() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (damage_ && event.type == damage_event_ + XDamageNotify) {
                const auto& notice = reinterpret_cast<const XDamageNotifyEvent&>(event);
                XDamageSubtract(display_, notice.damage, None, None);
                for (auto& [id, thumb] : thumbs_)
                    if (thumb.damage == notice.damage) thumb.dirty = true;
            } else if (event.type == Expose) {
                for (auto& [id, thumb] : thumbs_)
                    if (thumb.child == event.xexpose.window) show(thumb);
            } else if (event.type == ConfigureNotify || event.type == MapNotify) {
                for (auto& [id, thumb] : thumbs_)
                    if (thumb.source_top == event.xany.window) thumb.dirty = true;
            }
        }
        const auto now = Clock::now();
        Clock::duration wait = Clock::duration::max();
        for (auto& [id, thumb] : thumbs_) {
            if (!thumb.dirty || thumb.child == None) continue;
            const auto due = thumb.last_draw + kRedrawPeriod;
            if (due <= now)
                draw(thumb);
            else
                wait = std::min(wait, due - now);
        }
        XFlush(display_);
        if (wait == Clock::duration::max()) return -1;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    }

private:
    // A child of the root (an unmanaged window), or a client that a window manager looks after.
    bool top_level_window(WindowHandle handle) {
        if (handle == 0 || handle > 0xffffffffu || handle == root_) return false;
        const Window window = static_cast<Window>(handle);
        x11::ErrorTrap trap(display_);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes) || trap.failed()) return false;
        if (x11::parent_window(display_, window) == root_) return true;
        long state = 0;
        return x11::read_longs(display_, window, wm_state_, wm_state_, &state, 1) == 1;
    }

    // The process that made the window, as the server knows it (not a property that a client set).
    bool ours(WindowHandle handle) {
        xcb_connection_t* connection = XGetXCBConnection(display_);
        xcb_res_client_id_spec_t spec{static_cast<std::uint32_t>(handle), XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        auto* reply =
            xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr);
        if (!reply) return false;
        bool match = false;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem; xcb_res_client_id_value_next(&it)) {
            if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
            if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
            match = *xcb_res_client_id_value_value(it.data) == static_cast<std::uint32_t>(getpid());
        }
        std::free(reply);
        return match;
    }

    // Watches the source's top-level window, which changes when a window manager reframes it.
    void follow_source(Thumb& thumb) {
        const Window top = x11::top_level_window(display_, root_, thumb.source);
        if (top == thumb.source_top && thumb.damage != None) return;
        x11::ErrorTrap trap(display_);
        if (thumb.damage != None) XDamageDestroy(display_, thumb.damage);
        thumb.damage = None;
        thumb.source_top = top;
        if (top == None) return;
        XSelectInput(display_, top, StructureNotifyMask);
        if (damage_) thumb.damage = XDamageCreate(display_, top, XDamageReportNonEmpty);
        if (trap.failed()) thumb.damage = None;
        thumb.dirty = true;
    }

    void black(Thumb& thumb, const WindowRect& rect) {
        const XRenderColor opaque_black{0, 0, 0, 0xffff};
        XRenderFillRectangle(display_, PictOpSrc, thumb.backing_picture, &opaque_black, 0, 0,
                             static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height));
    }

    // Scales the source's current picture into the kept copy and shows it.
    void draw(Thumb& thumb) {
        thumb.dirty = false;
        thumb.last_draw = Clock::now();
        follow_source(thumb);
        if (thumb.source_top != None) render(thumb);
        show(thumb);
    }

    void render(Thumb& thumb) {
        x11::ErrorTrap trap(display_);
        XWindowAttributes source;
        if (!XGetWindowAttributes(display_, thumb.source_top, &source) || trap.failed()) return;
        if (source.map_state != IsViewable) return;  // minimized or gone: the last picture stays
        const int width = source.width + 2 * source.border_width;
        const int height = source.height + 2 * source.border_width;
        Pixmap pixmap = None;
        Picture picture = None;
        int x = 0, y = 0;
        if (composite_ && XGetSelectionOwner(display_, compositor_) != None) {
            pixmap = XCompositeNameWindowPixmap(display_, thumb.source_top);
            if (XRenderPictFormat* format = XRenderFindVisualFormat(display_, source.visual))
                picture = XRenderCreatePicture(display_, pixmap, format, 0, nullptr);
        } else {
            // What the screen shows there, the windows above the source included.
            XRenderPictureAttributes attributes{};
            attributes.subwindow_mode = IncludeInferiors;
            XWindowAttributes root;
            XGetWindowAttributes(display_, root_, &root);
            if (XRenderPictFormat* format = XRenderFindVisualFormat(display_, root.visual))
                picture = XRenderCreatePicture(display_, root_, format, CPSubwindowMode, &attributes);
            x = source.x;
            y = source.y;
        }
        if (picture != None && width > 0 && height > 0) {
            const WindowRect& to = thumb.placed;
            // Maps each pixel of the thumbnail to the source area it shows.
            XTransform transform{{{XDoubleToFixed(double(width) / to.width), 0, XDoubleToFixed(x)},
                                  {0, XDoubleToFixed(double(height) / to.height), XDoubleToFixed(y)},
                                  {0, 0, XDoubleToFixed(1)}}};
            XRenderSetPictureTransform(display_, picture, &transform);
            XRenderSetPictureFilter(display_, picture, FilterBilinear, nullptr, 0);
            black(thumb, to);
            XRenderComposite(display_, PictOpOver, picture, None, thumb.backing_picture, 0, 0, 0, 0, 0, 0,
                             static_cast<unsigned>(to.width), static_cast<unsigned>(to.height));
        }
        if (picture != None) XRenderFreePicture(display_, picture);
        if (pixmap != None) XFreePixmap(display_, pixmap);
        (void)trap.failed();  // a source that went meanwhile leaves the last picture
    }

    void show(Thumb& thumb) {
        if (thumb.child == None) return;
        GC gc = XCreateGC(display_, thumb.child, 0, nullptr);
        XCopyArea(display_, thumb.backing, thumb.child, gc, 0, 0, static_cast<unsigned>(thumb.placed.width),
                  static_cast<unsigned>(thumb.placed.height), 0, 0);
        XFreeGC(display_, gc);
    }

    void release(Thumb& thumb) {
        x11::ErrorTrap trap(display_);
        if (thumb.damage != None) XDamageDestroy(display_, thumb.damage);
        if (thumb.backing_picture != None) XRenderFreePicture(display_, thumb.backing_picture);
        if (thumb.backing != None) XFreePixmap(display_, thumb.backing);
        if (thumb.child != None) XDestroyWindow(display_, thumb.child);
        (void)trap.failed();
    }

    Display* display_ = nullptr;
    Window root_ = None;
    bool render_ = false, damage_ = false, composite_ = false, shape_ = false;
    int render_event_ = 0, damage_event_ = 0;
    Atom wm_state_ = None, compositor_ = None;
    Thumbnails::Id last_id_ = 0;
    std::map<Thumbnails::Id, Thumb> thumbs_;
};

// Calls reach the drawing thread through a queue; each caller waits for its answer, which comes
// within one round trip to the server or two.
class X11Thumbnails final : public Thumbnails {
public:
    Made create(WindowHandle source, WindowHandle destination) override {
        return call<Made>([=](Drawer& drawer) { return drawer.create(source, destination); },
                          [](std::string error) {
                              return Made{0, std::move(error)};
                          });
    }

    common::Failure place(Id id, const WindowRect& rect) override {
        return call<common::Failure>([=](Drawer& drawer) { return drawer.place(id, rect); },
                                     [](std::string error) { return common::Failure(std::move(error)); });
    }

    common::Failure remove(Id id) override {
        return call<common::Failure>([=](Drawer& drawer) { return drawer.remove(id); },
                                     [](std::string error) { return common::Failure(std::move(error)); });
    }

private:
    template <class R>
    R call(std::function<R(Drawer&)> work, R (*fail)(std::string)) {
        if (!start()) return fail("the thumbnails cannot be drawn: no X display");
        auto promise = std::make_shared<std::promise<R>>();
        auto answer = promise->get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back([promise, work = std::move(work)](Drawer& drawer) { promise->set_value(work(drawer)); });
        }
        const std::uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        return answer.get();
    }

    bool start() {
        std::call_once(started_, [this] {
            wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            auto ready = std::make_shared<std::promise<bool>>();
            auto opened = ready->get_future();
            try {
                start_detached_thread("thumbnails", [this, ready] { run(*ready); });
                running_ = opened.get();
            } catch (...) {
                running_ = false;
            }
        });
        return running_;
    }

    void run(std::promise<bool>& ready) {
        Drawer drawer;
        const bool opened = wake_ >= 0 && drawer.open();
        ready.set_value(opened);
        if (!opened) return;
        int timeout = -1;
        for (;;) {
            pollfd fds[2] = {{drawer.connection(), POLLIN, 0}, {wake_, POLLIN, 0}};
            poll(fds, 2, timeout);
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                (void)!read(wake_, &count, sizeof count);
            }
            std::deque<std::function<void(Drawer&)>> work;
            {
                std::lock_guard lock(mutex_);
                work.swap(queue_);
            }
            for (auto& item : work) item(drawer);
            timeout = drawer.handle_events();
        }
    }

    std::once_flag started_;
    bool running_ = false;
    int wake_ = -1;
    std::mutex mutex_;
    std::deque<std::function<void(Drawer&)>> queue_;
};

}  // namespace

Thumbnails& thumbnails() {
    static X11Thumbnails instance;
    return instance;
}

}  // namespace platform
