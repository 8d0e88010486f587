// The open-file dialog: the toolkit's own dialog (not the portal's native one, whose window we
// could not stack against), filtered to what can be started.
//
// The overlay is an unmanaged window that lies over every managed one, the dialog included; while
// the dialog is open the overlay is put just below the dialog's frame, so the dialog is seen and
// reached while the overlay still covers everything else.

#include "platform/file_picker.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <array>
#include <memory>

namespace platform {

namespace {

constexpr const char* kTitle = "Choose an application";
constexpr const char* kFilterName = "Applications";
constexpr std::array<const char*, 7> kApplicationTypes = {
    "application/x-executable",      "application/x-pie-executable", "application/x-sharedlib",
    "application/x-shellscript",     "application/x-appimage",       "application/vnd.appimage",
    "application/x-iso9660-appimage"};

struct Pending {
    std::uint64_t keep_below = 0;
    std::function<void(std::optional<std::string>)> done;
};

// The window of the window manager's frame around a window of ours: the child of the root that
// holds it.
Window frame_of(Display* display, Window window) {
    for (int depth = 0; depth < 64; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
    return 0;
}

gboolean on_mapped(GtkWidget* dialog, GdkEvent*, gpointer data) {
    const auto* pending = static_cast<Pending*>(data);
    GdkWindow* gdk = gtk_widget_get_window(dialog);
    if (!pending->keep_below || !gdk || !GDK_IS_X11_WINDOW(gdk)) return FALSE;
    GdkDisplay* gdk_display = gdk_window_get_display(gdk);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display);
    gdk_x11_display_error_trap_push(gdk_display);
    if (const Window frame = frame_of(display, gdk_x11_window_get_xid(gdk))) {
        XWindowChanges changes{};
        changes.sibling = frame;
        changes.stack_mode = Below;
        XConfigureWindow(display, static_cast<Window>(pending->keep_below), CWSibling | CWStackMode, &changes);
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return FALSE;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            path = file;
            g_free(file);
        }
    }
    g_signal_handlers_disconnect_by_data(dialog, data);
    // The caller takes the keyboard back while the dialog still has it: once a focused window goes,
    // the window manager hands the focus to a window of its own choice, after any request of ours.
    pending->done(std::move(path));
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

class GtkFilePicker final : public FilePicker {
public:
    void choose_executable(std::uint64_t keep_below, std::function<void(std::optional<std::string>)> done) override {
        if (!gdk_display_get_default()) {
            done(std::nullopt);
            return;
        }
        GtkWidget* dialog = gtk_file_chooser_dialog_new(kTitle, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                        GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, kFilterName);
        for (const char* type : kApplicationTypes) gtk_file_filter_add_mime_type(filter, type);
        gtk_file_chooser_add_filter(chooser, filter);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

        auto* pending = new Pending{keep_below, std::move(done)};
        g_signal_connect(dialog, "map-event", G_CALLBACK(on_mapped), pending);
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
        gtk_window_present(GTK_WINDOW(dialog));
    }
};

}  // namespace

FilePicker& file_picker() {
    static GtkFilePicker picker;
    return picker;
}

}  // namespace platform
