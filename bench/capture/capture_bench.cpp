// The captures' costs against a real display (scripts/bench.sh starts one with a window manager):
// the monitor under the pointer to its PNG data URL over a busy 1920 x 1080 screen, a 1920 x 1080
// window to its JPEG data URL, how soon a thumbnail shows a change of its source and what its
// thread costs while sources are still, and the memory of 1,000 captures. Prints one line per
// figure with its budget.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/image_codec.hpp"
#include "lib/capture.hpp"
#include "platform/monitors.hpp"
#include "platform/pointer.hpp"
#include "platform/screen_capture.hpp"
#include "platform/threads.hpp"
#include "platform/thumbnails.hpp"
#include "platform/window_geometry.hpp"
#include "windows_taskbar/thumbnails.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A screen with what screens show: a gradient desktop, windows of text-like rows, and a photo.
common::Picture busy_screen(int width, int height) {
    common::Picture picture(width, height);
    std::mt19937 random(1);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = picture.row(y);
        for (int x = 0; x < width; ++x) {
            unsigned char* p = row + x * 4;
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = 128;
            if (((x / 480 + y / 270) % 2) == 0 && x % 480 > 20 && y % 270 > 30) {
                p[0] = p[1] = p[2] = 245;
                if (y % 18 < 12 && random() % 3 == 0)
                    p[0] = p[1] = p[2] = static_cast<unsigned char>(20 + random() % 60);
            }
            if (x > 1400 && y > 600 && x < 1800 && y < 1000)
                p[0] = static_cast<unsigned char>(random()), p[1] = static_cast<unsigned char>(random()),
                p[2] = static_cast<unsigned char>(random());
        }
    }
    return picture;
}

// An unmanaged window over the whole screen showing the picture.
struct BusyWindow {
    Display* display = XOpenDisplay(nullptr);
    Window window = None;
    explicit BusyWindow(const common::Picture& picture) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const int screen = DefaultScreen(display);
        window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(picture.width),
                               static_cast<unsigned>(picture.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect, &attributes);
        const Pixmap pixmap =
            XCreatePixmap(display, window, static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height),
                          static_cast<unsigned>(DefaultDepth(display, screen)));
        XImage* image =
            XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                         ZPixmap, 0, reinterpret_cast<char*>(const_cast<unsigned char*>(picture.bgrx.data())),
                         static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height), 32, 0);
        XPutImage(display, pixmap, DefaultGC(display, screen), image, 0, 0, 0, 0, static_cast<unsigned>(picture.width),
                  static_cast<unsigned>(picture.height));
        image->data = nullptr;
        XDestroyImage(image);
        XSetWindowBackgroundPixmap(display, window, pixmap);
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~BusyWindow() { XCloseDisplay(display); }
};

long rss_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// CPU time of this process's thread with the given name, in milliseconds.
double thread_cpu_ms(const std::string& name) {
    for (int tid = 1; tid < 4194304; ++tid) {
        std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
        std::string value;
        if (!(comm >> value) || value != name) continue;
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto end = text.rfind(')');
        std::vector<std::string> fields;
        std::string field;
        for (std::size_t i = end + 2; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == ' ') {
                fields.push_back(field);
                field.clear();
            } else {
                field += text[i];
            }
        }
        const double ticks = std::stod(fields.at(11)) + std::stod(fields.at(12));  // utime, stime
        return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return -1;
}

void report(const char* what, double value, const char* unit, const char* budget) {
    std::printf("%-58s %10.2f %-4s (budget %s)\n", what, value, unit, budget);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    platform::init_windowing_threads();
    Display* control = XOpenDisplay(nullptr);
    if (!control) {
        std::fprintf(stderr, "capture bench: no X display\n");
        return 1;
    }
    const int width = DisplayWidth(control, DefaultScreen(control));
    const int height = DisplayHeight(control, DefaultScreen(control));
    const common::Picture screen = busy_screen(width, height);
    BusyWindow busy(screen);
    XWarpPointer(control, None, DefaultRootWindow(control), 0, 0, 0, 0, width / 2, height / 2);
    XSync(control, False);

    auto& capture = platform::screen_capture_for_this_thread();
    auto& geometry = platform::window_geometry_for_this_thread();
    auto& monitors = platform::monitors_for_this_thread();
    auto& pointer = platform::pointer_for_this_thread();

    // The monitor under the pointer to its data URL, and its parts.
    std::vector<double> whole, grab, png, base64;
    for (int i = 0; i < 21; ++i) {
        auto start = Clock::now();
        const auto outcome = pivra::capture_fullscreen(pointer, monitors, capture);
        whole.push_back(ms(Clock::now() - start));
        if (!outcome.ok) {
            std::fprintf(stderr, "capture_fullscreen failed: %s\n", outcome.value.get<std::string>().c_str());
            return 1;
        }
        start = Clock::now();
        const auto picture = capture.grab_screen({0, 0, width, height});
        grab.push_back(ms(Clock::now() - start));
        start = Clock::now();
        const auto encoded = common::encode_png(picture.picture);
        png.push_back(ms(Clock::now() - start));
        start = Clock::now();
        const auto url = common::png_data_url(encoded.bytes);
        base64.push_back(ms(Clock::now() - start));
    }
    std::printf("busy %dx%d screen, %u cores\n", width, height, std::thread::hardware_concurrency());
    report("capture_fullscreen to the data URL, median", median(whole), "ms", "40 ms");
    report("  of which the grab (MIT-SHM)", median(grab), "ms", "-");
    report("  of which the PNG", median(png), "ms", "-");
    report("  of which the Base64 data URL", median(base64), "ms", "-");

    // A 1920 x 1080 window to its JPEG data URL.
    std::vector<double> window;
    for (int i = 0; i < 21; ++i) {
        const auto start = Clock::now();
        const auto url = pivra::capture_window_image(busy.window, capture, geometry);
        window.push_back(ms(Clock::now() - start));
        if (!url) {
            std::fprintf(stderr, "capture_window failed\n");
            return 1;
        }
    }
    report("capture_window of a 1920x1080 window, median", median(window), "ms", "15 ms");

    // A thumbnail: how soon it shows a change of its source, and its thread at rest.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x0000ff;
    const Window source = XCreateWindow(control, DefaultRootWindow(control), 100, 100, 640, 360, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    attributes.background_pixel = 0xffffff;
    Display* own = XOpenDisplay(nullptr);
    const Window destination =
        XCreateWindow(own, DefaultRootWindow(own), 1000, 600, 400, 300, 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(control, source);
    XMapRaised(own, destination);
    XSync(control, False);
    XSync(own, False);
    const auto registered = windows_taskbar::register_dwm_thumbnail(platform::thumbnails(), source, destination);
    if (!registered.ok) {
        std::fprintf(stderr, "register_dwm_thumbnail failed: %s\n", registered.value.get<std::string>().c_str());
        return 1;
    }
    auto pixel = [&] {
        const auto grab = capture.grab_screen({1100, 656, 1, 1});
        return grab.ok() ? (grab.picture.bgrx[0] | grab.picture.bgrx[1] << 8 | grab.picture.bgrx[2] << 16) : -1;
    };
    std::vector<double> shows;
    unsigned long colour = 0x0000ff;
    for (int i = 0; i < 15; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        colour = colour == 0x0000ff ? 0xffff00 : 0x0000ff;
        XSetWindowBackground(control, source, colour);
        XClearWindow(control, source);
        XSync(control, False);
        const auto start = Clock::now();
        while (pixel() != static_cast<int>(colour) && Clock::now() - start < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        shows.push_back(ms(Clock::now() - start));
    }
    report("thumbnail shows a change of its source, median", median(shows), "ms", "redraw 2 ms; at most 10/s");
    report("thumbnail shows a change of its source, worst", *std::max_element(shows.begin(), shows.end()), "ms",
           "200 ms");
    const double before = thread_cpu_ms("thumbnails");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    report("thumbnail thread CPU over 3 s of still sources", thread_cpu_ms("thumbnails") - before, "ms", "0 ms");
    windows_taskbar::unregister_dwm_thumbnail(platform::thumbnails(), source);

    // Memory over 1,000 captures, after a few to warm up.
    for (int i = 0; i < 20; ++i) (void)pivra::capture_window_image(busy.window, capture, geometry);
    const long start_rss = rss_kib();
    for (int i = 0; i < 1000; ++i) (void)pivra::capture_window_image(busy.window, capture, geometry);
    report("resident memory growth over 1,000 window captures", static_cast<double>(rss_kib() - start_rss) / 1024.0,
           "MiB", "none");
    XCloseDisplay(own);
    XCloseDisplay(control);
    return 0;
}
