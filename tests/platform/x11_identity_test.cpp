// A window's identity read from the test display: its process, and its installed entry from the
// hints and class names our client sets.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "fakes/fake_apps.hpp"
#include "platform/x_test_desktop.hpp"
#include "windows_taskbar/window_identity.hpp"

namespace {

TEST(X11Identity, ProcessAndEntryOfAWindow) {
    if (!xtest::display_available()) GTEST_SKIP() << "no X display";
    fakes::FakeAppCatalogue catalogue;
    auto term = fakes::app("term.desktop");
    term.startup_wm_class = "XTerminal";
    catalogue.installed = {fakes::app("org.example.Editor.desktop"), fakes::app("viewer.desktop"), term,
                           fakes::app("gimp.desktop")};
    const xtest::TestClient client({
        "title=Editor|prop=_GTK_APPLICATION_ID:org.example.Editor",
        "title=Viewer|prop=_KDE_NET_WM_DESKTOP_FILE:viewer",
        "title=Bamf|prop=_BAMF_DESKTOP_FILE:/usr/share/applications/gimp.desktop",
        "title=Terminal|class=XTerminal",
        "title=Instance|instance=gimp|class=Other",
        "title=Stranger",
    });
    const auto& ids = client.windows();
    ASSERT_EQ(ids.size(), 6u);
    auto& windows = platform::window_system_for_this_thread();

    char real[PATH_MAX];
    ASSERT_TRUE(::realpath(xtest::TestClient::executable_path().c_str(), real));
    const std::optional<std::string> expected[] = {
        "org.example.Editor.desktop", "viewer.desktop", "gimp.desktop", "term.desktop", "gimp.desktop", std::nullopt};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto identity = windows_taskbar::diagnose_app_entry(ids[i], windows, catalogue);
        SCOPED_TRACE(common::dump_json(identity));
        EXPECT_EQ(identity["hwnd"], ids[i]);
        EXPECT_EQ(identity["pid"], static_cast<std::uint32_t>(client.pid()));
        EXPECT_EQ(identity["process_path"], real);
        if (expected[i])
            EXPECT_EQ(identity["app_user_model_id"], *expected[i]);
        else
            EXPECT_TRUE(identity["app_user_model_id"].is_null());
        EXPECT_TRUE(identity["package_family"].is_null());
    }
}

TEST(X11Identity, NoSuchWindow) {
    if (!xtest::display_available()) GTEST_SKIP() << "no X display";
    fakes::FakeAppCatalogue catalogue;
    catalogue.installed = {fakes::app("x_test_client.desktop")};
    std::uint64_t gone = 0;
    {
        const xtest::TestClient client({"title=Soon gone|class=x_test_client"});
        gone = client.windows().at(0);
    }
    auto& windows = platform::window_system_for_this_thread();
    for (const std::uint64_t handle : {gone, std::uint64_t{0}, std::uint64_t{0xFFFFFFFFFFFF}}) {
        EXPECT_EQ(common::dump_json(windows_taskbar::diagnose_app_entry(handle, windows, catalogue)),
                  R"({"hwnd":)" + std::to_string(handle) +
                      R"(,"pid":0,"process_path":null,"app_user_model_id":null,"package_family":null})");
    }
}

}  // namespace
