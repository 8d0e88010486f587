#include "shell/services/clipboard.hpp"

#include <gtk/gtk.h>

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

void read_clipboard_text(std::function<void(std::optional<std::string>)> done) {
    using Done = std::function<void(std::optional<std::string>)>;
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            (*done)(text ? std::optional<std::string>(text) : std::nullopt);
        },
        new Done(std::move(done)));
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
