// A window that looks like a browser to the desktop layer: its executable's name holds a browser's
// word, and its accessibility tree has one-line text fields. The first argument is the title, the
// others the texts of the fields, in order ("read-only:TEXT" a field that takes no typing,
// "button:LABEL" a button instead). Prints its window id and "ready", and ends when its
// standard input closes. After SIGUSR1 it is a busy program: its main loop stalls 600 ms at a time,
// so each question of the accessibility service waits for up to that long.

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

// A repeating timeout would fall due again at once after a long stall, and starve everything else.
gboolean stall_then_run_a_while(gpointer) {
    g_usleep(600 * 1000);
    g_timeout_add(5, stall_then_run_a_while, nullptr);
    return FALSE;
}

int main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(window), box);
    for (int i = 2; i < argc; ++i) {
        const std::string field = argv[i];
        GtkWidget* widget = nullptr;
        if (field.rfind("button:", 0) == 0) {
            widget = gtk_button_new_with_label(field.c_str() + 7);
        } else {
            const bool read_only = field.rfind("read-only:", 0) == 0;
            widget = gtk_entry_new();
            gtk_entry_set_text(GTK_ENTRY(widget), read_only ? field.c_str() + 10 : field.c_str());
            if (read_only) gtk_editable_set_editable(GTK_EDITABLE(widget), FALSE);
        }
        gtk_box_pack_start(GTK_BOX(box), widget, FALSE, FALSE, 0);
    }
    gtk_widget_show_all(window);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(
        input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](GIOChannel* channel, GIOCondition, gpointer) -> gboolean {
            gchar buffer[64];
            gsize read = 0;
            const GIOStatus status = g_io_channel_read_chars(channel, buffer, sizeof buffer, &read, nullptr);
            if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
                gtk_main_quit();
                return FALSE;
            }
            return TRUE;
        },
        nullptr);

    g_unix_signal_add(
        SIGUSR1,
        [](gpointer) -> gboolean {
            stall_then_run_a_while(nullptr);
            return TRUE;
        },
        nullptr);

    std::printf("%lu\nready\n", static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(window))));
    std::fflush(stdout);
    gtk_main();
    return 0;
}
