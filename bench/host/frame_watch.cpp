// What reaches the screen, seen from outside the programs that draw it: the benchmarks' witness of
// a window's first frame and of the frame that follows a key.
//
//   pivra_frame_watch [--min-width N] [--min-height N] [--save-first <folder>] [--keep-seconds S]
//
// It watches the top-level windows of the display (the overlay and the bare window are
// override-redirect children of the root, so no window manager stands in between) and writes one
// line per fact to stdout, each with the system clock's time in milliseconds (as Python's
// time.time() * 1000):
//
//   ready <root width> <root height>
//   map <window> <x> <y> <width> <height> <override-redirect 0|1> <time>
//   paint <window> <time> <non-empty 0|1|-> <x> <y> <width> <height>
//   key <keysym> <time>
//
// "map" is the MapNotify of a window at least --min-width x --min-height large. From then on every
// drawing into it is reported as "paint" with the bounding box of what was drawn (XDamage). Until a
// window's first non-empty paint, the drawn pixels are read back and "non-empty" says whether any of
// them is not fully transparent black: a transparent window shown before its page has drawn
// anything paints empty frames first. After that only the boxes are reported ("-"): reading a
// full-screen window back on every frame would load the machine this is measuring.
//
// A first non-empty frame is not yet the page: a window the X server maps before its program has
// drawn into it is filled with opaque black, which counts as content, and a page may fade in. With
// --keep-seconds, every frame drawn in the first S seconds after a window's map is kept (every
// eighth pixel of every eighth row of what the screen shows there, read at the map, at each frame
// and at each change of the window's shape), and the command
// "settled <window>" (its decimal id) reads the window once more and answers
//
//   complete <window> <time>|-
//
// the time of the first frame of the last run of kept frames that hold that settled picture (no
// more than 1 in 200 kept pixels apart, so a caret or a cursor does not count): when the user
// first saw what the window went on to show. "-" when no kept frame holds it.
//
// With --save-first, each window's first non-empty frame (the whole window, read once it was drawn)
// is written to <folder>/first-<window>.ppm, so that a run can show what the user saw first.
//
// Commands on stdin, one a line: "key <keysym name>" presses and releases that key through XTest
// on this connection and reports the time it was sent; "quit" ends. End of input ends too.
//
// The window's pixels are what the X server holds for it: without a compositing manager they are
// on the screen at once; with one, a compositing pass later.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen_capture.hpp"

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

constexpr int kSampleStep = 8;             // every eighth pixel of every eighth row
constexpr size_t kMostKeptFrames = 600;     // ten seconds at sixty frames a second
constexpr double kSettledTolerance = 0.005;  // of the kept pixels, for a caret or a cursor

struct Frame {
    double at = 0;
    std::vector<std::uint32_t> samples;
};

struct Watched {
    Damage damage = 0;
    bool painted = false;  // a non-empty paint has been seen
    double mapped_at = 0;
    std::vector<Frame> kept;
};

// Every kSampleStep-th pixel of every kSampleStep-th row of what the screen shows where `window`
// is: the root window's pixels there, as a shaped window's own pixels outside its shape are not on
// the screen. Read through the program's own screen capture (shared memory: a full-screen window is
// 8 MB a frame). Empty when the window is not shown.
std::vector<std::uint32_t> screen_samples(Display* display, Window window) {
    std::vector<std::uint32_t> out;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return out;
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const platform::Grab grab =
        platform::screen_capture_for_this_thread().grab_screen({x, y, attributes.width, attributes.height});
    if (!grab.ok()) return out;
    const common::Picture& picture = grab.picture;
    out.reserve(static_cast<size_t>((picture.width / kSampleStep + 1) * (picture.height / kSampleStep + 1)));
    for (std::int32_t row = 0; row < picture.height; row += kSampleStep)
        for (std::int32_t column = 0; column < picture.width; column += kSampleStep) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, picture.row(row) + static_cast<size_t>(column) * 4, sizeof pixel);
            out.push_back(pixel);
        }
    return out;
}

bool same_picture(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return false;
    size_t apart = 0;
    for (size_t i = 0; i < a.size(); ++i) apart += a[i] != b[i];
    return static_cast<double>(apart) <= kSettledTolerance * static_cast<double>(a.size());
}

// The first frame of the last run of kept frames that hold `settled`; 0 when none does.
double first_settled_frame(const std::vector<Frame>& kept, const std::vector<std::uint32_t>& settled) {
    double first = 0;
    for (auto frame = kept.rbegin(); frame != kept.rend() && same_picture(frame->samples, settled); ++frame)
        first = frame->at;
    return first;
}

// Whether any pixel of the rectangle is other than fully transparent black. A window that is gone
// or not viewable any more reads as empty.
bool has_content(Display* display, Window window, const XRectangle& r) {
    if (r.width == 0 || r.height == 0) return false;
    XImage* image = XGetImage(display, window, r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
    if (!image) return false;
    bool found = false;
    for (int y = 0; y < image->height && !found; ++y)
        for (int x = 0; x < image->width; ++x)
            if (XGetPixel(image, x, y) != 0) {
                found = true;
                break;
            }
    XDestroyImage(image);
    return found;
}

// The window's pixels as a binary PPM (the alpha of a transparent window is dropped).
void save_window(Display* display, Window window, const std::string& path) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const unsigned char rgb[3] = {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                                              static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                                              static_cast<unsigned char>(pixel & image->blue_mask)};
                std::fwrite(rgb, 1, 3, out);
            }
        std::fclose(out);
    }
    XDestroyImage(image);
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    int min_width = 1;
    int min_height = 1;
    std::string save_folder;
    double keep_seconds = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view key = argv[i];
        if (key == "--min-width")
            min_width = std::atoi(argv[i + 1]);
        else if (key == "--min-height")
            min_height = std::atoi(argv[i + 1]);
        else if (key == "--save-first")
            save_folder = argv[i + 1];
        else if (key == "--keep-seconds")
            keep_seconds = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr,
                         "usage: %s [--min-width N] [--min-height N] [--save-first <folder>] [--keep-seconds S]\n",
                         argv[0]);
            return 2;
        }
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    // Windows come and go under us: a request about one that just went must not end the watch.
    XSetErrorHandler(&ignore_errors);
    int damage_event = 0;
    int damage_error = 0;
    int fixes_event = 0;
    int fixes_error = 0;
    int xtest_event = 0;
    int xtest_error = 0;
    int major = 0;
    int minor = 0;
    int shape_event = 0;
    int shape_error = 0;
    const bool shapes = XShapeQueryExtension(display, &shape_event, &shape_error);
    if (!XDamageQueryExtension(display, &damage_event, &damage_error) ||
        !XFixesQueryExtension(display, &fixes_event, &fixes_error) ||
        !XTestQueryExtension(display, &xtest_event, &xtest_error, &major, &minor)) {
        std::fprintf(stderr, "the display lacks DAMAGE, XFIXES or XTEST\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready %d %d\n", DisplayWidth(display, DefaultScreen(display)),
                DisplayHeight(display, DefaultScreen(display)));

    std::map<Window, Watched> watched;
    auto keep = [&](Watched& w, Window window, double at) {
        if (at - w.mapped_at < keep_seconds * 1000.0 && w.kept.size() < kMostKeptFrames)
            w.kept.push_back({at, screen_samples(display, window)});
    };
    XserverRegion parts = XFixesCreateRegion(display, nullptr, 0);
    bool input_open = true;
    std::string pending;

    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            const double at = now_ms();
            if (event.type == MapNotify && event.xmap.event == root) {
                const Window window = event.xmap.window;
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(display, window, &attributes)) continue;
                if (attributes.width < min_width || attributes.height < min_height) continue;
                std::printf("map %lu %d %d %d %d %d %.3f\n", window, attributes.x, attributes.y, attributes.width,
                            attributes.height, attributes.override_redirect ? 1 : 0, at);
                Watched& w = watched[window];
                if (!w.damage) w.damage = XDamageCreate(display, window, XDamageReportNonEmpty);
                w.mapped_at = at;
                w.kept.clear();
                // A new shape shows or hides parts of the window without drawing into it.
                if (shapes) XShapeSelectInput(display, window, ShapeNotifyMask);
                keep(w, window, at);
            } else if (shapes && event.type == shape_event + ShapeNotify) {
                const Window window = reinterpret_cast<const XShapeEvent&>(event).window;
                if (auto found = watched.find(window); found != watched.end()) keep(found->second, window, at);
            } else if (event.type == DestroyNotify && event.xdestroywindow.event == root) {
                // The server frees the damage object with its window.
                watched.erase(event.xdestroywindow.window);
            } else if (event.type == damage_event + XDamageNotify) {
                const auto& notice = reinterpret_cast<const XDamageNotifyEvent&>(event);
                auto found = watched.find(notice.drawable);
                if (found == watched.end()) continue;
                XDamageSubtract(display, notice.damage, None, parts);
                int count = 0;
                XRectangle bounds{};
                XRectangle* rects = XFixesFetchRegionAndBounds(display, parts, &count, &bounds);
                if (!rects) continue;
                const char* content = "-";
                if (!found->second.painted) {
                    bool any = false;
                    for (int i = 0; i < count && !any; ++i) any = has_content(display, notice.drawable, rects[i]);
                    found->second.painted = any;
                    content = any ? "1" : "0";
                    if (any && !save_folder.empty())
                        save_window(display, notice.drawable, save_folder + "/first-" + std::to_string(notice.drawable) + ".ppm");
                }
                XFree(rects);
                keep(found->second, notice.drawable, at);
                std::printf("paint %lu %.3f %s %d %d %d %d\n", notice.drawable, at, content, bounds.x, bounds.y,
                            bounds.width, bounds.height);
            }
        }

        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, input_open ? 2 : 1, -1) < 0) continue;
        if (input_open && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) break;
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                const std::string line = pending.substr(0, end);
                if (line == "quit") {
                    XCloseDisplay(display);
                    return 0;
                }
                if (line.rfind("settled ", 0) == 0) {
                    const Window window = std::strtoul(line.c_str() + 8, nullptr, 10);
                    auto found = watched.find(window);
                    const double first =
                        found == watched.end() ? 0 : first_settled_frame(found->second.kept, screen_samples(display, window));
                    if (first > 0)
                        std::printf("complete %lu %.3f\n", window, first);
                    else
                        std::printf("complete %lu -\n", window);
                    if (found != watched.end()) found->second.kept.clear();
                    continue;
                }
                if (line.rfind("key ", 0) == 0) {
                    const std::string name = line.substr(4);
                    const KeySym sym = XStringToKeysym(name.c_str());
                    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
                    if (!code) {
                        std::printf("error no key %s\n", name.c_str());
                        continue;
                    }
                    const double at = now_ms();
                    XTestFakeKeyEvent(display, code, True, CurrentTime);
                    XTestFakeKeyEvent(display, code, False, CurrentTime);
                    XFlush(display);
                    std::printf("key %s %.3f\n", name.c_str(), at);
                }
            }
        }
    }
    XCloseDisplay(display);
    return 0;
}
