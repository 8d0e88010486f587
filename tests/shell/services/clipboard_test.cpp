// The clipboard service's text on the test run's X display. Skips without a display.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "shell/services/clipboard.hpp"

namespace {

std::optional<std::string> read_back() {
    std::optional<std::string> text;
    bool done = false;
    shell::read_clipboard_text([&](std::optional<std::string> t) {
        text = std::move(t);
        done = true;
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    return text;
}

TEST(Clipboard, TextWrittenIsReadBackAndAnEmptyClipboardHasNone) {
    if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs the test run's X display";
    shell::write_clipboard_text("grüße\nzweite Zeile");
    EXPECT_EQ(read_back(), "grüße\nzweite Zeile");
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    EXPECT_EQ(read_back(), std::nullopt);
}

// What another program offers: a text and a picture, each as its own format.
void offer_text_and_picture(const std::string& text, const std::string& png) {
    static std::string offered_text, offered_png;
    offered_text = text;
    offered_png = png;
    static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("UTF8_STRING"), 0, 0},
                                              {const_cast<gchar*>("image/png"), 0, 1}};
    gtk_clipboard_set_with_data(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), kTargets, G_N_ELEMENTS(kTargets),
        [](GtkClipboard*, GtkSelectionData* data, guint index, gpointer) {
            const std::string& bytes = index == 0 ? offered_text : offered_png;
            gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                   reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
        },
        nullptr, nullptr);
}

std::optional<std::string> picture_back() {
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                                             gdk_atom_intern("image/png", FALSE));
    if (!data) return std::nullopt;
    const gint length = gtk_selection_data_get_length(data);
    std::optional<std::string> bytes;
    if (length >= 0)
        bytes.emplace(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                      static_cast<std::size_t>(length));
    gtk_selection_data_free(data);
    return bytes;
}

struct Saved {
    std::shared_ptr<const shell::ClipboardContents> all;
    std::optional<std::string> text;
};

Saved save(std::size_t cap) {
    Saved saved;
    bool done = false;
    shell::save_clipboard(cap,
                          [&](std::shared_ptr<const shell::ClipboardContents> all, std::optional<std::string> text) {
                              saved = {std::move(all), std::move(text)};
                              done = true;
                          });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    return saved;
}

TEST(Clipboard, EveryFormatComesBackAfterACopyAndOverTheCapOnlyTheTextIsKept) {
    if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs the test run's X display";
    const std::string png("\x89PNG\r\n\x1a\n\0picture", 16);
    offer_text_and_picture("before", png);
    const Saved saved = save(1 << 20);
    EXPECT_EQ(saved.text, "before");
    ASSERT_TRUE(saved.all);

    shell::write_clipboard_text("the copied word");  // what a synthetic copy leaves
    EXPECT_EQ(picture_back(), std::nullopt);
    shell::restore_clipboard(saved.all);
    EXPECT_EQ(read_back(), "before");
    EXPECT_EQ(picture_back(), png);

    offer_text_and_picture("before", png);
    const Saved over = save(10);
    EXPECT_EQ(over.text, "before");
    EXPECT_FALSE(over.all);
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

}  // namespace
