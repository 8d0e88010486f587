// Icons through the toolkit's icon theme (the user's theme, falling back to hicolor), decoded by
// gdk-pixbuf (SVG through librsvg's loader) and encoded again as PNG.
//
// An entry's icon may name any file; what reaches the page is only ever a picture that decoded,
// never the file's bytes. The file is opened without blocking and checked on the open descriptor
// (a FIFO would wait for a writer for ever), files too large for an icon are not read, and the
// decoder is fed a little at a time: once the header gives the picture's size, a picture of more
// pixels than any icon has is stopped there, before its pixels are allocated or decoded. The
// theme is only asked on the main thread; the decoding runs on the caller's.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include "platform/apps.hpp"

namespace platform {

namespace {

struct Unref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GRef = std::unique_ptr<T, Unref>;

std::optional<std::string> encode_png(GdkPixbuf* pixbuf) {
    gchar* buffer = nullptr;
    gsize length = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", nullptr, nullptr)) return std::nullopt;
    std::string png(buffer, length);
    g_free(buffer);
    return png;
}

// The bytes of a regular file of at most kMaxIconFileBytes.
std::optional<std::string> read_icon_file(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxIconFileBytes) {
        bytes.emplace();
        bytes->resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes->resize(got);  // a file that shrank meanwhile
    }
    ::close(fd);
    return bytes;
}

// How a picture of its own width and height is drawn.
struct Fit {
    int size = 0;
    IconFit fit = IconFit::exactly;

    // Within size x size, its sides in proportion; at its own size when it fits and that is asked.
    std::pair<int, int> apply(int width, int height) const {
        if (fit == IconFit::largest_up_to && width <= size && height <= size) return {width, height};
        if (width >= height)
            return {size, std::max(1, static_cast<int>(static_cast<long long>(height) * size / width))};
        return {std::max(1, static_cast<int>(static_cast<long long>(width) * size / height)), size};
    }
};

struct Decoding {
    Fit fit;
    bool refused = false;
};

// Called once the header gives the picture's size, before its pixels are allocated.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* decoding = static_cast<Decoding*>(data);
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    const bool drawing = format && gdk_pixbuf_format_is_scalable(format);
    if (width <= 0 || height <= 0 || (!drawing && static_cast<long long>(width) * height > kMaxIconPixels)) {
        // A size of nothing makes the loader give up before it allocates.
        decoding->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    const auto [w, h] = decoding->fit.apply(width, height);
    gdk_pixbuf_loader_set_size(loader, w, h);
}

// Decodes a picture file's bytes, refusing one of too many pixels as soon as its header is read.
GRef<GdkPixbuf> decode(std::string_view bytes, Fit fit) {
    GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    Decoding decoding{fit};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(&on_size_prepared), &decoding);
    constexpr std::size_t kStep = 16 * 1024;
    bool written = true;
    for (std::size_t at = 0; at < bytes.size() && written && !decoding.refused; at += kStep) {
        const auto piece = bytes.substr(at, kStep);
        written =
            gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(piece.data()), piece.size(), nullptr);
    }
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (!written || !closed || decoding.refused) return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    return GRef<GdkPixbuf>(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
}

GRef<GdkPixbuf> decode_file(const char* path, Fit fit) {
    auto bytes = path ? read_icon_file(path) : std::nullopt;
    return bytes ? decode(*bytes, fit) : nullptr;
}

// Runs f on the main thread and waits for it; inline when the main context is free (no loop runs,
// or this is its thread).
template <class F>
auto on_main_thread(F f) -> decltype(f()) {
    using Result = decltype(f());
    struct Job {
        F f;
        std::promise<Result> done;
    } job{std::move(f), {}};
    auto result = job.done.get_future();
    g_main_context_invoke(
        nullptr,
        +[](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            job->done.set_value(job->f());
            return G_SOURCE_REMOVE;
        },
        &job);
    return result.get();
}

// What the theme has for an icon: a file to decode, or a picture of its own (icons compiled into
// the toolkit have no file; those are small and safe to draw).
struct ThemeAnswer {
    std::string file;
    GRef<GdkPixbuf> picture;
    int size = 0;
};

class GtkIconRenderer final : public IconRenderer {
public:
    std::optional<std::string> png(const std::string& icon, int size, IconFit fit) override {
        if (icon.empty() || size <= 0) return std::nullopt;
        GRef<GIcon> gicon(g_icon_new_for_string(icon.c_str(), nullptr));
        if (!gicon) return std::nullopt;
        GRef<GdkPixbuf> pixbuf;
        if (G_IS_FILE_ICON(gicon.get())) {
            char* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(gicon.get())));
            pixbuf = decode_file(path, Fit{size, fit});
            g_free(path);
        } else if (G_IS_THEMED_ICON(gicon.get())) {
            ThemeAnswer found = on_main_thread([&] { return look_up(G_THEMED_ICON(gicon.get()), size, fit); });
            // The theme's file is drawn at the size the theme chose, as the theme would draw it.
            pixbuf = found.picture ? std::move(found.picture)
                                   : decode_file(found.file.empty() ? nullptr : found.file.c_str(),
                                                 Fit{found.size, IconFit::exactly});
        }
        if (!pixbuf) return std::nullopt;
        return encode_png(pixbuf.get());
    }

private:
    // The screen's theme follows the user's settings; without a display (tests, benchmarks) a theme
    // of our own reads the same folders with the default theme's name. Main thread.
    GtkIconTheme* theme() {
        if (!theme_) {
            GdkScreen* screen = gdk_screen_get_default();
            theme_ =
                screen ? GTK_ICON_THEME(g_object_ref(gtk_icon_theme_get_for_screen(screen))) : gtk_icon_theme_new();
        }
        return theme_;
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

    // Main thread.
    ThemeAnswer look_up(GThemedIcon* icon, int size, IconFit fit) {
        ThemeAnswer answer;
        answer.size = fit == IconFit::largest_up_to ? size_up_to(icon, size) : size;
        GRef<GtkIconInfo> info(
            gtk_icon_theme_lookup_by_gicon(theme(), G_ICON(icon), answer.size, GTK_ICON_LOOKUP_FORCE_SIZE));
        if (!info) return answer;
        if (const char* file = gtk_icon_info_get_filename(info.get()))
            answer.file = file;
        else
            answer.picture.reset(gtk_icon_info_load_icon(info.get(), nullptr));
        return answer;
    }

    GtkIconTheme* theme_ = nullptr;
};

}  // namespace

IconRenderer& icon_renderer() {
    static GtkIconRenderer renderer;
    return renderer;
}

}  // namespace platform
