// Icons through the toolkit's icon theme (the user's theme, falling back to hicolor), decoded by
// gdk-pixbuf (SVG through librsvg's loader) and encoded again as PNG.
//
// An entry's icon may name any file; what reaches the page is only ever a picture that decoded,
// never the file's bytes, and files too large for an icon are not read at all.

#include "platform/apps.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform {

namespace {

struct Unref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GRef = std::unique_ptr<T, Unref>;

bool readable_icon_file(const char* path) {
    struct stat info {};
    return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxIconFileBytes;
}

std::optional<std::string> encode_png(GdkPixbuf* pixbuf) {
    gchar* buffer = nullptr;
    gsize length = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", nullptr, nullptr)) return std::nullopt;
    std::string png(buffer, length);
    g_free(buffer);
    return png;
}

class GtkIconRenderer final : public IconRenderer {
public:
    std::optional<std::string> png(const std::string& icon, int size, IconFit fit) override {
        if (icon.empty() || size <= 0) return std::nullopt;
        GRef<GIcon> gicon(g_icon_new_for_string(icon.c_str(), nullptr));
        if (!gicon) return std::nullopt;
        GRef<GdkPixbuf> pixbuf;
        if (G_IS_FILE_ICON(gicon.get())) {
            GRef<GFile> file(G_FILE(g_object_ref(g_file_icon_get_file(G_FILE_ICON(gicon.get())))));
            pixbuf = load_file(file.get(), size, fit);
        } else if (G_IS_THEMED_ICON(gicon.get())) {
            pixbuf = load_themed(G_THEMED_ICON(gicon.get()), size, fit);
        }
        if (!pixbuf) return std::nullopt;
        return encode_png(pixbuf.get());
    }

private:
    // The screen's theme follows the user's settings; without a display (tests, benchmarks) a theme
    // of our own reads the same folders with the default theme's name.
    GtkIconTheme* theme() {
        if (!theme_) {
            GdkScreen* screen = gdk_screen_get_default();
            theme_ =
                screen ? GTK_ICON_THEME(g_object_ref(gtk_icon_theme_get_for_screen(screen))) : gtk_icon_theme_new();
        }
        return theme_;
    }

    static GRef<GdkPixbuf> load_file(GFile* file, int size, IconFit fit) {
        char* path = g_file_get_path(file);
        GRef<GdkPixbuf> pixbuf;
        if (readable_icon_file(path)) {
            int width = 0, height = 0;
            const bool known = gdk_pixbuf_get_file_info(path, &width, &height) != nullptr;
            if (known && fit == IconFit::largest_up_to && width <= size && height <= size)
                pixbuf.reset(gdk_pixbuf_new_from_file(path, nullptr));
            else if (known)
                pixbuf.reset(gdk_pixbuf_new_from_file_at_size(path, size, size, nullptr));
        }
        g_free(path);
        return pixbuf;
    }

    // The largest picture of the first name the theme has that is no larger than `size`; a
    // scalable one is drawn at `size`, and a name with only larger pictures is scaled down to it.
    int size_up_to(GThemedIcon* icon, int size) {
        for (const gchar* const* name = g_themed_icon_get_names(icon); name && *name; ++name) {
            if (!gtk_icon_theme_has_icon(theme(), *name)) continue;
            gint* sizes = gtk_icon_theme_get_icon_sizes(theme(), *name);
            int best = 0;
            for (gint* s = sizes; s && *s; ++s) {
                if (*s == -1)
                    best = size;
                else if (*s <= size)
                    best = std::max(best, static_cast<int>(*s));
            }
            g_free(sizes);
            return best > 0 ? best : size;
        }
        return size;
    }

    GRef<GdkPixbuf> load_themed(GThemedIcon* icon, int size, IconFit fit) {
        const int wanted = fit == IconFit::largest_up_to ? size_up_to(icon, size) : size;
        GRef<GtkIconInfo> info(
            gtk_icon_theme_lookup_by_gicon(theme(), G_ICON(icon), wanted, GTK_ICON_LOOKUP_FORCE_SIZE));
        if (!info) return nullptr;
        // Icons compiled into the toolkit have no file; those are small and safe to draw.
        const char* file = gtk_icon_info_get_filename(info.get());
        if (file && !readable_icon_file(file)) return nullptr;
        return GRef<GdkPixbuf>(gtk_icon_info_load_icon(info.get(), nullptr));
    }

    GtkIconTheme* theme_ = nullptr;
};

}  // namespace

IconRenderer& icon_renderer() {
    static GtkIconRenderer renderer;
    return renderer;
}

}  // namespace platform
