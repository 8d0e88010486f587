// The clipboard service's text on the test run's X display. Skips without a display.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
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

}  // namespace
