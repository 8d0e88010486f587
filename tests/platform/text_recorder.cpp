// A GTK window for the input tests: a text view that prints its whole text as a JSON string on a
// line of its own after every change ("text ..."), a read-only entry and a button (the
// accessibility test focuses each by name), after printing "ready" once it has the keyboard focus.
// It prints the clipboard's text too whenever the clipboard changes hands ("clipboard ...").
//
// Arguments: the widget to focus first ("text", "readonly" or "button"); optionally a text to put
// in the view and select (for the tests that copy a selection); and optionally "no-primary": the
// view then keeps its selection to itself, as programs do that offer no primary selection, so only
// a Ctrl+C copies it.

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

std::string json_string(const char* text) {
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += static_cast<char>(*p);
        } else if (*p < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", *p);
            out += escaped;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out + "\"";
}

void print_text(GtkTextBuffer* buffer, gpointer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::printf("text %s\n", json_string(text).c_str());
    std::fflush(stdout);
    g_free(text);
}

void print_clipboard_text(GtkClipboard*, const gchar* text, gpointer) {
    std::printf("clipboard %s\n", text ? json_string(text).c_str() : "null");
    std::fflush(stdout);
}

void clipboard_changed(GtkClipboard* clipboard, GdkEvent*, gpointer) {
    gtk_clipboard_request_text(clipboard, &print_clipboard_text, nullptr);
}

gboolean announce(GtkWidget*, GdkEvent*, gpointer) {
    static bool once = false;
    if (!once) {
        once = true;
        std::printf("ready\n");
        std::fflush(stdout);
    }
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const std::string first = argc > 1 ? argv[1] : "text";
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "text recorder");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* view = gtk_text_view_new();
    gtk_widget_set_size_request(view, 380, 150);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "fixed");
    gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
    GtkWidget* button = gtk_button_new_with_label("Press");
    gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(announce), nullptr);
    // The view takes part in the primary selection once it is realized; the text is selected then,
    // as a user selects it.
    gtk_widget_show_all(window);
    if (argc > 3 && std::string(argv[3]) == "no-primary")
        gtk_text_buffer_remove_selection_clipboard(buffer, gtk_widget_get_clipboard(view, GDK_SELECTION_PRIMARY));
    if (argc > 2) {
        gtk_text_buffer_set_text(buffer, argv[2], -1);
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gtk_text_buffer_select_range(buffer, &start, &end);
    }
    g_signal_connect(buffer, "changed", G_CALLBACK(print_text), nullptr);
    g_signal_connect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "owner-change", G_CALLBACK(clipboard_changed),
                     nullptr);
    gtk_widget_grab_focus(first == "readonly" ? entry : first == "button" ? button : view);
    gtk_main();
    return 0;
}
