// The area selection on X11: an override-redirect window over the whole root (every monitor),
// raised over everything, with pointer and keyboard grabbed. It runs on a thread of its own with
// its own display connection, so nobody waits for the user meanwhile.
//
// The frozen screen goes to the server once, as two pixmaps (as it was, and dimmed); a drag only
// copies the changed area from one or the other.

#include "platform/area_selection.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/detached_thread.hpp"

namespace platform {

namespace {

constexpr auto kGrabPatience = std::chrono::milliseconds(500);
constexpr auto kGrabRetry = std::chrono::milliseconds(25);
constexpr int kDimPercent = 45;

struct Session {
    std::atomic<bool> closing{false};
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~Session() {
        if (wake >= 0) ::close(wake);
    }
    void close() {
        closing = true;
        const std::uint64_t one = 1;
        if (wake >= 0) (void)!::write(wake, &one, sizeof one);
    }
};

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

Box spanning(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
}

Box united(const Box& a, const Box& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

Box grown(const Box& box, int by) { return {box.x - by, box.y - by, box.width + 2 * by, box.height + 2 * by}; }

class Selector {
public:
    Selector(Session& session, const common::Picture& frozen, const WindowRect& screen)
        : session_(session), frozen_(frozen), screen_(screen) {}

    ~Selector() {
        if (!display_) return;
        XUngrabPointer(display_, CurrentTime);
        XUngrabKeyboard(display_, CurrentTime);
        if (window_) XDestroyWindow(display_, window_);
        if (bright_) XFreePixmap(display_, bright_);
        if (dim_) XFreePixmap(display_, dim_);
        if (gc_) XFreeGC(display_, gc_);
        if (cursor_) XFreeCursor(display_, cursor_);
        XSync(display_, False);
        XCloseDisplay(display_);
    }

    AreaChoice run() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return failed("no X display");
        if (auto error = show(); !error.empty()) return failed(error);
        if (auto error = grab(); !error.empty()) return failed(error);
        return loop();
    }

private:
    static AreaChoice failed(std::string error) { return {AreaChoice::Kind::failed, {}, std::move(error)}; }

    std::string show() {
        const int screen = DefaultScreen(display_);
        const Window root = RootWindow(display_, screen);
        Visual* visual = DefaultVisual(display_, screen);
        const int depth = DefaultDepth(display_, screen);
        if (frozen_.width != screen_.width || frozen_.height != screen_.height)
            return "the frozen picture does not fit the screen";

        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixmap = None;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                                VisibilityChangeMask | StructureNotifyMask;
        cursor_ = XCreateFontCursor(display_, XC_crosshair);
        attributes.cursor = cursor_;
        window_ = XCreateWindow(display_, root, screen_.x, screen_.y, static_cast<unsigned>(screen_.width),
                                static_cast<unsigned>(screen_.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixmap | CWEventMask | CWCursor, &attributes);
        XClassHint hint{const_cast<char*>("pivra-area-selection"), const_cast<char*>("Pivra")};
        XSetClassHint(display_, window_, &hint);
        XStoreName(display_, window_, "Pivra area selection");
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        XSetForeground(display_, gc_, WhitePixel(display_, screen));

        if (auto error = upload(root, visual, depth); !error.empty()) return error;
        XMapRaised(display_, window_);
        XSync(display_, False);
        return {};
    }

    // The two pictures of the frozen screen, on the server.
    std::string upload(Window root, Visual* visual, int depth) {
        const auto width = static_cast<unsigned>(frozen_.width), height = static_cast<unsigned>(frozen_.height);
        XImage* probe = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, 1, 1, 32, 0);
        const bool plain = probe && probe->bits_per_pixel == 32 && probe->byte_order == LSBFirst &&
                           visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
        if (probe) XDestroyImage(probe);
        if (!plain) return "the screen's pixel format is not supported for the area selection";

        std::vector<unsigned char> dimmed(frozen_.bgrx.size());
        for (std::size_t i = 0; i < dimmed.size(); ++i)
            dimmed[i] = static_cast<unsigned char>(frozen_.bgrx[i] * kDimPercent / 100);
        auto put = [&](const unsigned char* pixels) {
            const Pixmap pixmap = XCreatePixmap(display_, root, width, height, static_cast<unsigned>(depth));
            XImage* image = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                         reinterpret_cast<char*>(const_cast<unsigned char*>(pixels)), width, height, 32,
                                         static_cast<int>(width * 4));
            if (image) {
                XPutImage(display_, pixmap, gc_, image, 0, 0, 0, 0, width, height);
                image->data = nullptr;  // ours, not Xlib's to free
                XDestroyImage(image);
            }
            return pixmap;
        };
        bright_ = put(frozen_.bgrx.data());
        dim_ = put(dimmed.data());
        return {};
    }

    std::string grab() {
        const auto give_up = std::chrono::steady_clock::now() + kGrabPatience;
        // A program may hold the pointer a moment longer (a button still down): retry briefly.
        int pointer = GrabNotViewable;
        for (;;) {
            pointer = XGrabPointer(display_, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                   GrabModeAsync, GrabModeAsync, None, cursor_, CurrentTime);
            if (pointer == GrabSuccess || std::chrono::steady_clock::now() >= give_up || session_.closing) break;
            std::this_thread::sleep_for(kGrabRetry);
        }
        if (pointer != GrabSuccess) return grab_failure("pointer", pointer);
        int keyboard = GrabNotViewable;
        for (;;) {
            keyboard = XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (keyboard == GrabSuccess || std::chrono::steady_clock::now() >= give_up || session_.closing) break;
            std::this_thread::sleep_for(kGrabRetry);
        }
        if (keyboard != GrabSuccess) return grab_failure("keyboard", keyboard);
        return {};
    }

    static std::string grab_failure(const std::string& what, int status) {
        switch (status) {
            case AlreadyGrabbed:
                return "another program holds the " + what;
            case GrabFrozen:
                return "another program has frozen the " + what;
            case GrabNotViewable:
                return "the area selection could not be shown";
            default:
                return "the " + what + " could not be taken";
        }
    }

    AreaChoice loop() {
        const int connection = ConnectionNumber(display_);
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (auto choice = handle(event)) return *choice;
            }
            if (session_.closing) return {};
            pollfd fds[2] = {{connection, POLLIN, 0}, {session_.wake, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return failed("the display connection failed");
            if (fds[0].revents & (POLLERR | POLLHUP)) return failed("the display connection was closed");
        }
    }

    std::optional<AreaChoice> handle(XEvent& event) {
        switch (event.type) {
            case Expose:
                paint({event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height});
                break;
            case VisibilityNotify:
                // Something went over the selection: it stays on top while it is shown.
                if (event.xvisibility.state != VisibilityUnobscured) XRaiseWindow(display_, window_);
                break;
            case KeyPress:
                if (XLookupKeysym(&event.xkey, 0) == XK_Escape) return AreaChoice{};
                break;
            case ButtonPress:
                if (event.xbutton.button == Button3) return AreaChoice{};
                if (event.xbutton.button == Button1) {
                    dragging_ = true;
                    anchor_x_ = event.xbutton.x;
                    anchor_y_ = event.xbutton.y;
                    move_to(event.xbutton.x, event.xbutton.y);
                }
                break;
            case MotionNotify: {
                if (!dragging_) break;
                // Only the latest position matters.
                while (XCheckTypedWindowEvent(display_, window_, MotionNotify, &event)) {
                }
                move_to(event.xmotion.x, event.xmotion.y);
                break;
            }
            case ButtonRelease:
                if (event.xbutton.button != Button1 || !dragging_) break;
                dragging_ = false;
                move_to(event.xbutton.x, event.xbutton.y);
                if (!selection_.empty()) {
                    AreaChoice choice;
                    choice.kind = AreaChoice::Kind::area;
                    choice.area = {screen_.x + selection_.x, screen_.y + selection_.y, selection_.width,
                                   selection_.height};
                    return choice;
                }
                break;
        }
        return std::nullopt;
    }

    void move_to(int x, int y) {
        x = std::clamp(x, 0, screen_.width);
        y = std::clamp(y, 0, screen_.height);
        const Box before = selection_;
        selection_ = spanning(anchor_x_, anchor_y_, x, y);
        paint(grown(united(before, selection_), 2));
        XFlush(display_);
    }

    // Draws a part of the window: dimmed, the selection clear, and a line around the selection.
    void paint(Box area) {
        area.x = std::max(area.x, 0);
        area.y = std::max(area.y, 0);
        area.width = std::min(area.width, screen_.width - area.x);
        area.height = std::min(area.height, screen_.height - area.y);
        if (area.empty()) return;
        XCopyArea(display_, dim_, window_, gc_, area.x, area.y, static_cast<unsigned>(area.width),
                  static_cast<unsigned>(area.height), area.x, area.y);
        if (selection_.empty()) return;
        XCopyArea(display_, bright_, window_, gc_, selection_.x, selection_.y, static_cast<unsigned>(selection_.width),
                  static_cast<unsigned>(selection_.height), selection_.x, selection_.y);
        XDrawRectangle(display_, window_, gc_, selection_.x - 1, selection_.y - 1,
                       static_cast<unsigned>(selection_.width + 1), static_cast<unsigned>(selection_.height + 1));
    }

    Session& session_;
    const common::Picture& frozen_;
    const WindowRect screen_;
    Display* display_ = nullptr;
    Window window_ = None;
    Pixmap bright_ = None;
    Pixmap dim_ = None;
    GC gc_ = nullptr;
    Cursor cursor_ = None;
    bool dragging_ = false;
    int anchor_x_ = 0, anchor_y_ = 0;
    Box selection_;
};

class X11AreaSelection final : public AreaSelection {
public:
    void start(std::shared_ptr<const common::Picture> frozen, const WindowRect& screen,
               std::function<void(AreaChoice)> done) override {
        auto session = std::make_shared<Session>();
        {
            std::lock_guard lock(mutex_);
            if (current_) current_->close();
            current_ = session;
        }
        auto run = [this, session, frozen = std::move(frozen), screen, done]() mutable {
            AreaChoice choice;
            {
                Selector selector(*session, *frozen, screen);
                choice = selector.run();
            }  // the window is gone before anyone hears of the choice
            {
                std::lock_guard lock(mutex_);
                if (current_ == session) current_.reset();
            }
            done(std::move(choice));
        };
        try {
            start_detached_thread("area-selection", std::move(run));
        } catch (const std::exception&) {
            {
                std::lock_guard lock(mutex_);
                if (current_ == session) current_.reset();
            }
            done({AreaChoice::Kind::failed, {}, "the area selection could not be started"});
        }
    }

    void close() override {
        std::lock_guard lock(mutex_);
        if (current_) current_->close();
    }

private:
    std::mutex mutex_;
    std::shared_ptr<Session> current_;
};

}  // namespace

AreaSelection& area_selection() {
    static X11AreaSelection selection;
    return selection;
}

}  // namespace platform
