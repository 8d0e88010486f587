#include "shell/tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "shell/app.hpp"

// AppIndicator falls back to a GtkStatusIcon of its own when the StatusNotifier host goes away,
// and that one opens the menu on a left click. A subclass turns the fallback off so that ours,
// which follows our button rules, takes over instead.
typedef struct {
    AppIndicator parent;
} PivraIndicator;
typedef struct {
    AppIndicatorClass parent_class;
} PivraIndicatorClass;

G_DEFINE_TYPE(PivraIndicator, pivra_indicator, APP_INDICATOR_TYPE)

static GtkStatusIcon* pivra_indicator_no_fallback(AppIndicator*) { return nullptr; }
static void pivra_indicator_no_unfallback(AppIndicator*, GtkStatusIcon*) {}
static void pivra_indicator_class_init(PivraIndicatorClass* klass) {
    AppIndicatorClass* base = APP_INDICATOR_CLASS(klass);
    base->fallback = pivra_indicator_no_fallback;
    base->unfallback = pivra_indicator_no_unfallback;
}
static void pivra_indicator_init(PivraIndicator*) {}

namespace shell {

namespace {

using Event = TrayIconEvent;

struct Tray {
    App* app = nullptr;
    TrayOptions options;
    GdkPixbuf* pixbuf = nullptr;
    GtkWidget* menu = nullptr;
    GtkWidget* secondary_item = nullptr;  // in menu
    AppIndicator* indicator = nullptr;
    GtkStatusIcon* status_icon = nullptr;

    void report(const Event& event) {
        if (options.on_icon) options.on_icon(*app, event);
    }
};

GdkPixbuf* decode_icon(std::span<const unsigned char> png) {
    if (png.empty()) throw std::runtime_error("the tray icon is missing");
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
    // Closed in any case: a loader must be closed before it is released.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    if (!pixbuf) throw std::runtime_error("the tray icon cannot be decoded");
    return pixbuf;
}

std::optional<Event::Button> button_of(guint number) {
    switch (number) {
        case 1:
            return Event::Button::left;
        case 2:
            return Event::Button::middle;
        case 3:
            return Event::Button::right;
        default:
            return std::nullopt;
    }
}

gboolean on_status_press(GtkStatusIcon*, GdkEventButton* button_event, gpointer data) {
    auto* tray = static_cast<Tray*>(data);
    auto button = button_of(button_event->button);
    if (!button) return TRUE;
    if (button_event->type == GDK_BUTTON_PRESS)
        tray->report({Event::Kind::click, *button, Event::State::down});
    else if (button_event->type == GDK_2BUTTON_PRESS)
        tray->report({Event::Kind::double_click, *button, Event::State::down});
    // Handled: the status icon's own "activate" and "popup-menu" (on a press) stay silent.
    return TRUE;
}

gboolean on_status_release(GtkStatusIcon*, GdkEventButton* button_event, gpointer data) {
    auto* tray = static_cast<Tray*>(data);
    auto button = button_of(button_event->button);
    if (!button) return TRUE;
    if (*button == Event::Button::right)
        gtk_menu_popup_at_pointer(GTK_MENU(tray->menu), reinterpret_cast<GdkEvent*>(button_event));
    tray->report({Event::Kind::click, *button, Event::State::up});
    return TRUE;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// GtkStatusIcon is deprecated in GTK 3 but is the only XEmbed tray icon it has.
void show_status_icon(Tray& tray, bool visible) {
    if (!tray.status_icon) {
        if (!visible) return;
        tray.status_icon = gtk_status_icon_new_from_pixbuf(tray.pixbuf);
        if (!tray.status_icon) throw std::runtime_error("the tray icon cannot be created");
        gtk_status_icon_set_name(tray.status_icon, tray.options.id.c_str());
        g_signal_connect(tray.status_icon, "button-press-event", G_CALLBACK(on_status_press), &tray);
        g_signal_connect(tray.status_icon, "button-release-event", G_CALLBACK(on_status_release), &tray);
    }
    gtk_status_icon_set_visible(tray.status_icon, visible);
}
G_GNUC_END_IGNORE_DEPRECATIONS

// Asking the session bus when no address is known would make GLib start a bus of its own.
bool session_bus_known() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

bool status_notifier_host_runs() {
    if (!session_bus_known()) return false;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// A StatusNotifier host loads the icon from a file.
std::string write_icon_file(App& app, std::span<const unsigned char> png) {
    const auto path = app.data_dir() / "tray-icon.png";
    if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const char*>(png.data()),
                                  static_cast<gssize>(png.size()), G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr))
        throw std::runtime_error("the tray icon cannot be written");
    return path;
}

void create_indicator(Tray& tray) {
    const std::string icon = write_icon_file(*tray.app, tray.options.icon_png);
    tray.indicator = APP_INDICATOR(g_object_new(pivra_indicator_get_type(), "id", tray.options.id.c_str(), "category",
                                                "ApplicationStatus", "icon-name", icon.c_str(), nullptr));
    if (!tray.indicator) throw std::runtime_error("the tray icon cannot be created");
    // The icon has no title; an empty one would make the library show the program's file name.
    app_indicator_set_title(tray.indicator, " ");
    app_indicator_set_menu(tray.indicator, GTK_MENU(tray.menu));
    // The only button a StatusNotifier host passes on besides the menu is the middle one: with a
    // target the library chooses that item itself, without one it tells us.
    if (tray.secondary_item) app_indicator_set_secondary_activate_target(tray.indicator, tray.secondary_item);
    app_indicator_set_status(tray.indicator, APP_INDICATOR_STATUS_ACTIVE);
    g_signal_connect(
        tray.indicator, "secondary-activate", G_CALLBACK(+[](AppIndicator*, guint, gpointer data) {
            static_cast<Tray*>(data)->report({Event::Kind::click, Event::Button::middle, Event::State::up});
        }),
        &tray);
    // The host may go away (and come back) while we run: our status icon stands in meanwhile.
    g_signal_connect(tray.indicator, "connection-changed",
                     G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer data) {
                         show_status_icon(*static_cast<Tray*>(data), !connected);
                     }),
                     &tray);
}

}  // namespace

void create_tray(App& app, TrayOptions options) {
    // Kept for the rest of the process: the desktop may call back into it at any time.
    auto* tray = new Tray;
    tray->app = &app;
    tray->options = std::move(options);
    tray->pixbuf = decode_icon(tray->options.icon_png);

    tray->menu = gtk_menu_new();
    g_object_ref_sink(tray->menu);
    for (const TrayMenuItem& item : tray->options.menu) {
        GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
        if (!widget) throw std::runtime_error("the tray menu cannot be created");
        g_object_set_data_full(G_OBJECT(widget), "pivra-item-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* widget, gpointer data) {
                             auto* tray = static_cast<Tray*>(data);
                             const auto* id =
                                 static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "pivra-item-id"));
                             if (tray->options.on_menu && id) tray->options.on_menu(*tray->app, id);
                         }),
                         tray);
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), widget);
        if (!tray->options.secondary_item.empty() && item.id == tray->options.secondary_item)
            tray->secondary_item = widget;
    }
    gtk_widget_show_all(tray->menu);

    if (status_notifier_host_runs())
        create_indicator(*tray);
    else
        show_status_icon(*tray, true);
}

}  // namespace shell
