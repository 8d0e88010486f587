#include "windows_taskbar/window_identity.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_apps.hpp"

namespace {

using fakes::app;
using platform::ApplicationHints;

TEST(WindowIdentity, TheEntryAWindowBelongsTo) {
    auto editor = app("org.example.Editor.desktop");
    auto term = app("term.desktop");
    term.startup_wm_class = "XTerminal";
    const std::vector<platform::AppEntry> installed = {editor, term, app("gimp.desktop"), app("viewer.desktop")};
    struct Case {
        const char* what;
        ApplicationHints hints;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"the application id", {"org.example.Editor", "", "", "gimp", "Gimp"}, "org.example.Editor.desktop"},
        {"the KDE hint, with or without .desktop", {"", "viewer.desktop", "", "gimp", "Gimp"}, "viewer.desktop"},
        {"the BAMF hint is a file", {"", "", "/usr/share/applications/viewer.desktop", "", ""}, "viewer.desktop"},
        {"an id nobody installed falls through", {"org.example.Gone", "", "", "gimp", "Gimp"}, "gimp.desktop"},
        {"StartupWMClass, in any case", {"", "", "", "xterm", "xterminal"}, "term.desktop"},
        {"StartupWMClass wins over an id", {"", "", "", "gimp", "XTerminal"}, "term.desktop"},
        {"the class names an id", {"", "", "", "x", "GIMP"}, "gimp.desktop"},
        {"the instance names an id", {"", "", "", "viewer", "Something"}, "viewer.desktop"},
        {"nothing matches", {"", "", "", "x_test_client", "XTestClient"}, std::nullopt},
        {"no hints at all", {}, std::nullopt},
        {"a path in a hint is no id", {"../gimp", "/gimp.desktop/..", "", "", ""}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(windows_taskbar::application_id(c.hints, installed), c.id) << c.what;
}

}  // namespace
