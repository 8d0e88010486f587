// The page address of a browser window, read from its accessibility tree. Runs on a private
// session bus (dbus-run-session), where the accessibility bus starts on demand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "monitor/active_context.hpp"
#include "platform/x_test_desktop.hpp"

namespace {

using namespace std::chrono_literals;

TEST(BrowserAddress, IsReadFromTheWindowsTextFieldsThroughTheAccessibilityBus) {
    if (!xtest::display_available()) GTEST_SKIP() << "no X display";
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";

    xtest::Desktop desktop;
    // The first field holds a search being typed, which is no address.
    const xtest::TestClient browser(PIVRA_FAKE_BROWSER,
                                    {"Example page - Mozilla Firefox", "find me a recipe", "example.com/page"});
    ASSERT_TRUE(desktop.activate(browser.windows().at(0)));

    auto& windows = platform::window_system_for_this_thread();
    auto& fields = platform::text_field_reader_for_this_thread();
    common::SystemClock clock;
    monitor::ContextTracker tracker(windows, fields, clock.now());
    // The browser joins the accessibility bus a moment after its window shows; the watcher reads
    // the address again every 750 ms.
    std::optional<monitor::ActiveContext> last;
    for (int i = 0; i < 100 && !(last && last->url); ++i) {
        if (auto sent = tracker.poll(clock.now())) last = sent;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(last->process, "fake-firefox");
    EXPECT_EQ(last->title, "Example page - Mozilla Firefox");
    EXPECT_EQ(last->url, "https://example.com/page");
}

}  // namespace
