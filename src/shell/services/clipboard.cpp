#include "shell/services/clipboard.hpp"

#include <gtk/gtk.h>

#include <string_view>
#include <vector>

#include "shell/services/services.hpp"

namespace shell {

void write_clipboard_text(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    // Lets a clipboard manager keep the text after this program ends.
    gtk_clipboard_store(clipboard);
}

void write_clipboard_png(std::string png) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("image/png"), 0, 0}};
    // The bytes are handed over on request, as often as asked, until another owner clears them.
    auto* bytes = new std::string(std::move(png));
    const gboolean owned = gtk_clipboard_set_with_data(
        clipboard, kTargets, G_N_ELEMENTS(kTargets),
        [](GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
            const auto* file = static_cast<const std::string*>(data);
            gtk_selection_data_set(selection, gdk_atom_intern_static_string("image/png"), 8,
                                   reinterpret_cast<const guchar*>(file->data()), static_cast<gint>(file->size()));
        },
        [](GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }, bytes);
    if (!owned) delete bytes;
}

namespace {

void read_text_of(GdkAtom selection, std::function<void(std::optional<std::string>)> done) {
    using Done = std::function<void(std::optional<std::string>)>;
    gtk_clipboard_request_text(
        gtk_clipboard_get(selection),
        [](GtkClipboard*, const gchar* text, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            (*done)(text ? std::optional<std::string>(text) : std::nullopt);
        },
        new Done(std::move(done)));
}

}  // namespace

void read_clipboard_text(std::function<void(std::optional<std::string>)> done) {
    read_text_of(GDK_SELECTION_CLIPBOARD, std::move(done));
}

void read_primary_text(std::function<void(std::optional<std::string>)> done) {
    read_text_of(GDK_SELECTION_PRIMARY, std::move(done));
}

struct ClipboardContents {
    struct Format {
        std::string target;
        GdkAtom type = GDK_NONE;
        gint format = 8;
        std::string bytes;
    };
    std::vector<Format> formats;
};

namespace {

// Targets that describe the selection or act on it rather than hold its content.
bool is_meta_target(std::string_view name) {
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS" ||
           name == "DELETE" || name == "INSERT_SELECTION" || name == "INSERT_PROPERTY";
}

std::string atom_text(GdkAtom atom) {
    gchar* name = gdk_atom_name(atom);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

// Reads the formats one after the other; each answer asks for the next.
struct SaveRun {
    std::size_t cap = 0;
    std::function<void(std::shared_ptr<const ClipboardContents>, std::optional<std::string>)> done;
    std::vector<GdkAtom> targets;
    std::size_t next = 0;
    std::size_t total = 0;
    bool over = false;
    std::shared_ptr<ClipboardContents> contents = std::make_shared<ClipboardContents>();

    static void step(SaveRun* run) {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        if (run->over || run->next == run->targets.size()) {
            read_clipboard_text([run](std::optional<std::string> text) {
                std::unique_ptr<SaveRun> owned(run);
                std::shared_ptr<const ClipboardContents> all;
                if (!owned->over && !owned->contents->formats.empty()) all = owned->contents;
                owned->done(std::move(all), std::move(text));
            });
            return;
        }
        const GdkAtom target = run->targets[run->next++];
        gtk_clipboard_request_contents(
            clipboard, target,
            [](GtkClipboard*, GtkSelectionData* data, gpointer pointer) {
                auto* run = static_cast<SaveRun*>(pointer);
                const gint length = data ? gtk_selection_data_get_length(data) : -1;
                if (length >= 0) {
                    run->total += static_cast<std::size_t>(length);
                    if (run->total > run->cap) {
                        run->over = true;
                    } else {
                        const guchar* bytes = gtk_selection_data_get_data(data);
                        run->contents->formats.push_back(
                            {atom_text(gtk_selection_data_get_target(data)), gtk_selection_data_get_data_type(data),
                             gtk_selection_data_get_format(data),
                             std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))});
                    }
                }
                step(run);
            },
            run);
    }
};

}  // namespace

void save_clipboard(std::size_t cap,
                    std::function<void(std::shared_ptr<const ClipboardContents>, std::optional<std::string>)> done) {
    auto* run = new SaveRun;
    run->cap = cap;
    run->done = std::move(done);
    gtk_clipboard_request_targets(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, GdkAtom* atoms, gint count, gpointer pointer) {
            auto* run = static_cast<SaveRun*>(pointer);
            for (gint i = 0; atoms && i < count; ++i)
                if (!is_meta_target(atom_text(atoms[i]))) run->targets.push_back(atoms[i]);
            SaveRun::step(run);
        },
        run);
}

void restore_clipboard(std::shared_ptr<const ClipboardContents> contents) {
    if (!contents || contents->formats.empty()) return;
    std::vector<GtkTargetEntry> entries;
    for (const auto& format : contents->formats)
        entries.push_back({const_cast<gchar*>(format.target.c_str()), 0, static_cast<guint>(entries.size())});
    using Held = std::shared_ptr<const ClipboardContents>;
    auto* held = new Held(contents);
    const gboolean owned = gtk_clipboard_set_with_data(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), entries.data(), static_cast<guint>(entries.size()),
        [](GtkClipboard*, GtkSelectionData* data, guint index, gpointer pointer) {
            const auto& formats = (*static_cast<Held*>(pointer))->formats;
            if (index >= formats.size()) return;
            const auto& format = formats[index];
            gtk_selection_data_set(data, format.type, format.format,
                                   reinterpret_cast<const guchar*>(format.bytes.data()),
                                   static_cast<gint>(format.bytes.size()));
        },
        [](GtkClipboard*, gpointer pointer) { delete static_cast<Held*>(pointer); }, held);
    if (!owned) delete held;
}

namespace {

class ClipboardService final : public Service {
public:
    std::string_view name() const override { return "clipboard-manager"; }

    bool handle(App&, std::string_view command, Request& request) override {
        if (command == "read_text") {
            read_clipboard_text([reply = request.reply](std::optional<std::string> text) {
                if (text)
                    reply->resolve(Json(std::move(*text)));
                else
                    reply->reject(Json("the clipboard holds no text"));
            });
            return true;
        }
        if (command == "write_text") {
            answer(request, with_arguments(command, request.payload, [](ArgumentReader& a) {
                       write_clipboard_text(a.text("text"));
                       return success();
                   }));
            return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<Service> make_clipboard_service() { return std::make_unique<ClipboardService>(); }

}  // namespace shell
