// The overlay window on a screen without a compositing manager.
//
// The overlay is one window as large as the screen, with an alpha channel, that the page draws
// into and mostly leaves transparent. A compositing manager blends it with the screen. Without one
// (openbox or i3 alone, a bare X server) the X server copies the window's pixels as they are,
// alpha dropped: whatever the page leaves transparent shows black, so a full-screen view blacks
// out the desktop and a rounded note has black corners. So without a compositing manager the
// window is painted here rather than by GTK:
//
// - The window's bounding shape (XShape) is what the page draws at half alpha or more
//   (drawn_area.hpp), read each frame in an image of our own that the page is drawn into, plus
//   where the window takes the mouse: its zones, or all of it while the page takes the whole screen
//   (sign-in, dashboard, dictionary, capture views). The zones must be in it, as X gives a window
//   the mouse only where its shape shows it, and a faint button is still a button. Outside the
//   shape the screen below shows, live.
// - Inside the shape, the page is put over a picture of the screen as it was when the shape came
//   to cover that part, so a translucent backdrop dims the desktop and a zone's empty corner shows
//   the desktop, not black. It is read from the screen in the frame that grows the shape, while the
//   part still shows what lies below, and kept in ScreenBelow, where pictures of the screen also
//   find it to leave the overlay out.
// - The shape goes out in the same batch of requests as the frame it belongs to, and changes only
//   where that frame is drawn, so the server never shows a frame with another frame's shape.
//
// With a compositing manager none of this runs: the window has no bounding shape and GTK paints
// it. GDK watches the manager's selection (_NET_WM_CM_S<screen>) and says when one starts or stops.
//
// The page is drawn whole into the image each frame and its alpha read over what changed, which the
// web view makes the whole window for each of its frames; the picture of the screen below stays in
// our memory, and each frame is put together here and sent once (a copy of it on the server took
// 60 to 230 ms to send and first blend on a loaded machine). Measured with
// bench/overlay/paint_bench (1920 x 1080 Xvfb, no GPU, load average 23 on 8 cores): a frame costs
// 2.5 to 2.7 ms against 1.1 ms when GTK paints it alone; the switch to the whole-screen way, the
// screen read included, 5.4 to 5.7 ms; a frame of that way 2.8 to 3.1 ms. At rest nothing runs.

#include "shell/overlay_paint.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "platform/screen_capture.hpp"
#include "shell/drawn_area.hpp"

namespace shell {

namespace {

// When the compositing manager stops or the window moves, the windows below the overlay draw
// themselves again: the overlay shows nothing for this long, then reads what they show.
constexpr guint kSettleMs = 300;

cairo_region_t* whole_region(int width, int height) {
    const cairo_rectangle_int_t whole{0, 0, width, height};
    return cairo_region_create_rectangle(&whole);
}

}  // namespace

struct OverlayPaint::State {
    GtkWidget* window = nullptr;
    std::shared_ptr<ScreenBelow> below;
    bool composited = true;
    bool everything = true;  // the window takes input everywhere (a window's first state)
    bool settling = false;   // the screen below redraws itself; the shape stays empty
    bool grab_failed_logged = false;
    cairo_region_t* shown = nullptr;     // the bounding shape, in window pixels
    cairo_region_t* drawn = nullptr;     // what the page draws at half alpha or more
    cairo_region_t* zones = nullptr;     // where the page takes the mouse
    cairo_surface_t* scratch = nullptr;  // the page's last frame, as large as the window
    platform::WindowRect area;           // the window on the screen, in pixels
    guint settle_source = 0;
    gulong handlers[3] = {0, 0, 0};

    GdkWindow* gdk() const { return gtk_widget_get_window(window); }
    int scale() const { return std::max(gtk_widget_get_scale_factor(window), 1); }

    platform::WindowRect measure() const {
        GdkWindow* w = gdk();
        if (!w) return {};
        int x = 0, y = 0;
        gdk_window_get_origin(w, &x, &y);
        const int s = scale();
        return {x * s, y * s, gdk_window_get_width(w) * s, gdk_window_get_height(w) * s};
    }

    // The region's rectangles on the screen.
    std::vector<platform::WindowRect> on_screen(const cairo_region_t* region) const {
        std::vector<platform::WindowRect> rects;
        const int n = cairo_region_num_rectangles(region);
        rects.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            rects.push_back({area.x + r.x, area.y + r.y, r.width, r.height});
        }
        return rects;
    }

    bool is_whole(const cairo_region_t* region) const {
        cairo_rectangle_int_t e;
        cairo_region_get_extents(region, &e);
        return cairo_region_num_rectangles(region) == 1 && e.x <= 0 && e.y <= 0 && e.x + e.width >= area.width &&
               e.y + e.height >= area.height;
    }

    void set_shape(const cairo_region_t* region) {
        GdkWindow* w = gdk();
        if (!w) return;
        GdkDisplay* display = gdk_window_get_display(w);
        gdk_x11_display_error_trap_push(display);
        if (is_whole(region)) {
            XShapeCombineMask(GDK_WINDOW_XDISPLAY(w), GDK_WINDOW_XID(w), ShapeBounding, 0, 0, None, ShapeSet);
        } else {
            const int n = cairo_region_num_rectangles(region);
            std::vector<XRectangle> rects(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                cairo_rectangle_int_t r;
                cairo_region_get_rectangle(region, i, &r);
                rects[static_cast<std::size_t>(i)] = {static_cast<short>(r.x), static_cast<short>(r.y),
                                                      static_cast<unsigned short>(r.width),
                                                      static_cast<unsigned short>(r.height)};
            }
            // A region's rectangles come in bands from the top, each band from the left.
            XShapeCombineRectangles(GDK_WINDOW_XDISPLAY(w), GDK_WINDOW_XID(w), ShapeBounding, 0, 0, rects.data(), n,
                                    ShapeSet, YXBanded);
        }
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    // Reads the screen over `region` (window pixels), which the window does not cover yet.
    void keep_below(const cairo_region_t* region) {
        if (cairo_region_is_empty(region)) return;
        cairo_rectangle_int_t e;
        cairo_region_get_extents(region, &e);
        const platform::WindowRect at{area.x + e.x, area.y + e.y, e.width, e.height};
        // The screen is read on a connection of its own, and the X server keeps the order of
        // requests only within a connection: until it has handled what this window sent before
        // (the shape that uncovered the part, an unmapping, frames), the screen there can still show
        // the window itself, black where it is transparent, and that picture would be put under
        // the page for as long as the part stays covered. On a loaded machine the window's requests
        // lag far behind, queued after whole frames.
        if (GdkWindow* w = gdk()) gdk_display_sync(gdk_window_get_display(w));
        const platform::Grab grab = platform::screen_capture_for_this_thread().grab_screen(at);
        if (!grab.ok()) {
            if (!grab_failed_logged) common::log_line("[overlay] the screen below cannot be read: " + grab.error);
            grab_failed_logged = true;
            return;
        }
        below->keep(grab.picture, at, on_screen(region));
    }

    void drop_scratch() {
        if (scratch) cairo_surface_destroy(scratch);
        scratch = nullptr;
    }

    bool ensure_scratch() {
        const int s = scale();
        const int width = gtk_widget_get_allocated_width(window) * s;
        const int height = gtk_widget_get_allocated_height(window) * s;
        if (width <= 0 || height <= 0) return false;
        if (scratch && cairo_image_surface_get_width(scratch) == width &&
            cairo_image_surface_get_height(scratch) == height)
            return true;
        drop_scratch();
        scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(scratch) != CAIRO_STATUS_SUCCESS) {
            drop_scratch();
            return false;
        }
        cairo_surface_set_device_scale(scratch, s, s);
        return true;
    }

    // What the page drew in `damaged` (window pixels) at half alpha or more, kept up to date.
    void follow_drawing(const cairo_region_t* damaged) {
        cairo_rectangle_int_t e;
        cairo_region_get_extents(damaged, &e);
        if (e.width <= 0 || e.height <= 0) return;
        const int stride = cairo_image_surface_get_stride(scratch);
        const unsigned char* pixels = cairo_image_surface_get_data(scratch) + static_cast<std::size_t>(e.y) * stride +
                                      static_cast<std::size_t>(e.x) * 4;
        const std::vector<Rect> bands =
            drawn_bands(pixels, static_cast<std::size_t>(stride), {e.x, e.y, e.width, e.height});
        std::vector<cairo_rectangle_int_t> rects;
        rects.reserve(bands.size());
        for (const Rect& b : bands) rects.push_back({b.x, b.y, b.width, b.height});
        cairo_region_t* now = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
        cairo_region_intersect(now, damaged);
        cairo_region_subtract(drawn, damaged);
        cairo_region_union(drawn, now);
        cairo_region_destroy(now);
    }

    // Puts the kept screen below into `part` of the scratch image, with `op`: what the page leaves
    // transparent or translucent there shows the screen as it was when the window covered it.
    void lay_below(cairo_t* c, const cairo_region_t* part, cairo_operator_t op) {
        if (cairo_region_is_empty(part)) return;
        const int s = scale();
        below->with_kept([&](const common::Picture& kept, const platform::WindowRect& kept_area) {
            if (kept.empty()) return;
            cairo_surface_t* image =
                cairo_image_surface_create_for_data(const_cast<unsigned char*>(kept.bgrx.data()), CAIRO_FORMAT_RGB24,
                                                    kept.width, kept.height, static_cast<int>(kept.stride()));
            cairo_surface_set_device_scale(image, s, s);
            cairo_save(c);
            clip_to(c, part);
            cairo_set_operator(c, op);
            cairo_set_source_surface(c, image, static_cast<double>(kept_area.x - area.x) / s,
                                     static_cast<double>(kept_area.y - area.y) / s);
            cairo_paint(c);
            cairo_restore(c);
            cairo_surface_destroy(image);
        });
    }

    // The shape after a frame drawn in `damaged` that wants the window to show `wanted` (taken):
    // it changes only where the frame is drawn. Null when it stays; what it newly covers has been
    // read from the screen.
    cairo_region_t* shape_for(const cairo_region_t* damaged, cairo_region_t* wanted) {
        cairo_region_intersect(wanted, damaged);
        cairo_region_t* next = cairo_region_copy(shown);
        cairo_region_subtract(next, damaged);
        cairo_region_union(next, wanted);
        cairo_region_destroy(wanted);
        if (cairo_region_equal(next, shown)) {
            cairo_region_destroy(next);
            return nullptr;
        }
        cairo_region_t* grown = cairo_region_copy(next);
        cairo_region_subtract(grown, shown);
        keep_below(grown);
        cairo_region_destroy(grown);
        return next;
    }

    // Clips a drawing on the scratch image to a region of window pixels.
    void clip_to(cairo_t* c, const cairo_region_t* region) const {
        const double s = scale();
        const int n = cairo_region_num_rectangles(region);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            cairo_rectangle(c, r.x / s, r.y / s, r.width / s, r.height / s);
        }
        cairo_clip(c);
    }

    void paint(cairo_t* cr) {
        if (!ensure_scratch()) return;
        const int s = scale();
        const int width = cairo_image_surface_get_width(scratch);
        const int height = cairo_image_surface_get_height(scratch);

        // What GTK asks to be drawn, in window pixels.
        cairo_region_t* damaged = cairo_region_create();
        cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
        if (clips->status == CAIRO_STATUS_SUCCESS) {
            for (int i = 0; i < clips->num_rectangles; ++i) {
                const cairo_rectangle_t& r = clips->rectangles[i];
                const int left = static_cast<int>(std::floor(r.x * s));
                const int top = static_cast<int>(std::floor(r.y * s));
                const cairo_rectangle_int_t pixels{left, top, static_cast<int>(std::ceil((r.x + r.width) * s)) - left,
                                                   static_cast<int>(std::ceil((r.y + r.height) * s)) - top};
                cairo_region_union_rectangle(damaged, &pixels);
            }
        } else {
            const cairo_rectangle_int_t all{0, 0, width, height};
            cairo_region_union_rectangle(damaged, &all);
        }
        cairo_rectangle_list_destroy(clips);
        const cairo_rectangle_int_t all{0, 0, width, height};
        cairo_region_intersect_rectangle(damaged, &all);

        // While the page takes the whole screen the shape is the whole window, whatever the page
        // draws: the screen below goes first, under all of the page.
        const bool whole = everything && !settling;
        cairo_region_t* next = nullptr;
        if (whole) next = shape_for(damaged, cairo_region_create_rectangle(&all));

        // The page, drawn whole into our image. The web view draws a part of itself wrongly (not
        // where asked) when the part is not the whole view: an expose of a part that the shape just
        // uncovered left it blank.
        cairo_t* c = cairo_create(scratch);
        cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
        cairo_paint(c);
        if (whole) lay_below(c, damaged, CAIRO_OPERATOR_SOURCE);
        cairo_set_operator(c, CAIRO_OPERATOR_OVER);
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window)))
            gtk_container_propagate_draw(GTK_CONTAINER(window), child, c);
        cairo_destroy(c);
        cairo_surface_flush(scratch);

        // Otherwise the shape is what the page drew and its zones, and the screen below goes under
        // the page there once the page is read.
        if (!whole && !settling) {
            follow_drawing(damaged);
            cairo_region_t* wanted = cairo_region_copy(drawn);
            cairo_region_union(wanted, zones);
            next = shape_for(damaged, wanted);
        }
        if (!whole) {
            cairo_region_intersect(damaged, next ? next : shown);
            c = cairo_create(scratch);
            lay_below(c, damaged, CAIRO_OPERATOR_DEST_OVER);
            cairo_destroy(c);
        }
        cairo_region_destroy(damaged);
        cairo_surface_mark_dirty(scratch);
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, scratch, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);

        if (next) {
            // Sent before the frame, which GTK puts on the window once this returns: the server
            // handles both before it shows either.
            set_shape(next);
            below->cover(on_screen(next));
            cairo_region_destroy(shown);
            shown = next;
        }
    }

    // Shows nothing for a moment, then follows the page again from scratch.
    void settle() {
        settling = true;
        cairo_region_destroy(shown);
        shown = cairo_region_create();
        cairo_region_destroy(drawn);
        drawn = cairo_region_create();
        set_shape(shown);
        below->cover({});
        if (settle_source) g_source_remove(settle_source);
        settle_source = g_timeout_add(kSettleMs, &on_settled, this);
    }

    static gboolean on_settled(gpointer data) {
        auto* self = static_cast<State*>(data);
        self->settle_source = 0;
        self->settling = false;
        gtk_widget_queue_draw(self->window);
        return G_SOURCE_REMOVE;
    }

    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
        auto* self = static_cast<State*>(data);
        if (self->composited) return FALSE;
        self->paint(cr);
        return TRUE;
    }

    void set_composited(bool now) {
        composited = now;
        if (settle_source) g_source_remove(settle_source);
        settle_source = 0;
        settling = false;
        if (now) {
            cairo_region_destroy(shown);
            shown = whole_region(area.width, area.height);
            set_shape(shown);
            below->clear();
            drop_scratch();
        } else {
            settle();
        }
        gtk_widget_queue_draw(window);
    }

    static void on_composited_changed(GdkScreen* screen, gpointer data) {
        auto* self = static_cast<State*>(data);
        const bool now = gdk_screen_is_composited(screen);
        if (now == self->composited) return;
        common::log_line(now ? "[overlay] a compositing manager runs: the window is blended by it"
                             : "[overlay] no compositing manager: the window shows what the page draws");
        self->set_composited(now);
    }

    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
        auto* self = static_cast<State*>(data);
        const platform::WindowRect now = self->measure();
        if (now == self->area) return FALSE;
        self->area = now;
        GdkWindow* w = self->gdk();
        self->below->set_window(w ? GDK_WINDOW_XID(w) : 0, now);
        // What was kept belongs to the old place.
        if (!self->composited) self->settle();
        return FALSE;
    }
};

OverlayPaint::OverlayPaint(GtkWidget* window, std::shared_ptr<ScreenBelow> below) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.window = window;
    s.below = std::move(below);
    s.area = s.measure();
    GdkWindow* gdk = s.gdk();
    s.below->set_window(gdk ? GDK_WINDOW_XID(gdk) : 0, s.area);
    GdkScreen* screen = gtk_widget_get_screen(window);
    s.composited = gdk_screen_is_composited(screen);
    s.drawn = cairo_region_create();
    s.zones = cairo_region_create();
    if (s.composited) {
        s.shown = whole_region(s.area.width, s.area.height);
    } else {
        // Nothing shows until the page has drawn something.
        s.shown = cairo_region_create();
        s.set_shape(s.shown);
    }
    s.handlers[0] = g_signal_connect(window, "draw", G_CALLBACK(&State::on_draw), &s);
    s.handlers[1] = g_signal_connect(window, "configure-event", G_CALLBACK(&State::on_configure), &s);
    s.handlers[2] = g_signal_connect(screen, "composited-changed", G_CALLBACK(&State::on_composited_changed), &s);
}

OverlayPaint::~OverlayPaint() {
    State& s = *state_;
    g_signal_handler_disconnect(s.window, s.handlers[0]);
    g_signal_handler_disconnect(s.window, s.handlers[1]);
    g_signal_handler_disconnect(gtk_widget_get_screen(s.window), s.handlers[2]);
    if (s.settle_source) g_source_remove(s.settle_source);
    s.drop_scratch();
    cairo_region_destroy(s.shown);
    cairo_region_destroy(s.drawn);
    cairo_region_destroy(s.zones);
}

void OverlayPaint::show_everything() {
    State& s = *state_;
    if (s.everything) return;
    s.everything = true;
    if (!s.composited) gtk_widget_queue_draw(s.window);
}

void OverlayPaint::show_drawn(const std::vector<Rect>& zones) {
    State& s = *state_;
    const int scale = s.scale();
    cairo_region_t* now = cairo_region_create();
    for (const Rect& zone : zones) {
        const cairo_rectangle_int_t r{zone.x * scale, zone.y * scale, zone.width * scale, zone.height * scale};
        cairo_region_union_rectangle(now, &r);
    }
    const cairo_rectangle_int_t all{0, 0, s.area.width, s.area.height};
    cairo_region_intersect_rectangle(now, &all);
    const bool changed = s.everything || !cairo_region_equal(now, s.zones);
    cairo_region_destroy(s.zones);
    s.zones = now;
    s.everything = false;
    if (changed && !s.composited) gtk_widget_queue_draw(s.window);
}

void OverlayPaint::before_show() {
    State& s = *state_;
    if (s.composited || s.settling) return;
    // The window is not on the screen yet: the screen shows what lies below all of its shape.
    s.keep_below(s.shown);
    s.below->cover(s.on_screen(s.shown));
}

void OverlayPaint::after_hide() {
    State& s = *state_;
    // Until the server has unmapped the window, a picture of the screen taken on another
    // connection still holds it there: what lies below keeps being put back till then.
    GdkWindow* w = s.gdk();
    if (w && !s.composited) gdk_display_sync(gdk_window_get_display(w));
    s.below->clear();
}

}  // namespace shell
