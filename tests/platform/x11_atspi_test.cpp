// The page address of a browser window, and the focused element of a window, read from their
// accessibility trees. Runs on a private
// session bus (dbus-run-session), where the accessibility bus starts on demand.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/typing.hpp"
#include "monitor/active_context.hpp"
#include "platform/text_fields.hpp"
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

std::optional<platform::FocusedElement> focused_element(const platform::WindowFacts& window) {
    auto answer = std::make_shared<std::promise<std::optional<platform::FocusedElement>>>();
    auto future = answer->get_future();
    platform::find_focused_element(window, [answer](auto element) { answer->set_value(element); });
    return future.wait_for(15s) == std::future_status::ready ? future.get() : std::nullopt;
}

// Waits until the program has joined the accessibility bus and shows its focused element.
std::optional<platform::FocusedElement> first_focused_element(const platform::WindowFacts& window) {
    std::optional<platform::FocusedElement> element;
    for (int i = 0; i < 100 && !element; ++i) {
        element = focused_element(window);
        if (!element) std::this_thread::sleep_for(50ms);
    }
    return element;
}

TEST(TextFieldFocus, AnEditableFieldTakesTextAReadOnlyOneAndAButtonDoNot) {
    if (!xtest::display_available()) GTEST_SKIP() << "no X display";
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    struct Case {
        const char* widget;
        bool text_kind;
        bool takes_text;
    };
    const Case cases[] = {
        {"some text", true, true},
        {"read-only:fixed text", true, false},
        {"button:OK", false, false},
    };
    xtest::Desktop desktop;
    auto& windows = platform::window_system_for_this_thread();
    for (const Case& c : cases) {
        const xtest::TestClient program(PIVRA_FAKE_BROWSER, {"Focus test", c.widget});
        ASSERT_TRUE(desktop.activate(program.windows().at(0))) << c.widget;
        const auto front = windows.foreground_window();
        ASSERT_TRUE(front) << c.widget;
        const auto element = first_focused_element(*front);
        ASSERT_TRUE(element) << c.widget;
        EXPECT_EQ(element->text_kind, c.text_kind) << c.widget;
        EXPECT_TRUE(element->focusable) << c.widget;
        EXPECT_EQ(pivra::takes_text(element), c.takes_text) << c.widget;
    }
}

// A program on the accessibility bus, in front, and then busy (see the fake browser).
struct BusyProgram {
    explicit BusyProgram(const char* title) : program(PIVRA_FAKE_BROWSER, {title, "example.com/page"}) {}
    // Whether it came to the front and showed its focused field before it was made busy.
    bool made_busy() {
        if (!desktop.activate(program.windows().at(0))) return false;
        front = platform::window_system_for_this_thread().foreground_window();
        return front && first_focused_element(*front) && kill(program.pid(), SIGUSR1) == 0;
    }
    xtest::Desktop desktop;
    const xtest::TestClient program;
    std::optional<platform::WindowFacts> front;
};

// A loaded machine's program answers each question late: the look-up still finds its text field,
// every time, while the address reads of the watcher keep their short call timeout.
TEST(TextFieldFocus, IsFoundInABusyProgram) {
    if (!xtest::display_available()) GTEST_SKIP() << "no X display";
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    BusyProgram busy("Busy program");
    ASSERT_TRUE(busy.made_busy());
    for (int round = 0; round < 3; ++round) {
        // Asked a little into one of its stalls (the last answer came as one ended), the first
        // question waits about 500 ms.
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(pivra::takes_text(focused_element(*busy.front))) << "round " << round;
    }
}

// The watcher's address reads of a busy browser wait for the same thread; the text-field test a user
// waits for goes before those still waiting.
TEST(TextFieldFocus, GoesBeforeAddressReadsStillWaiting) {
    if (!xtest::display_available()) GTEST_SKIP() << "no X display";
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    BusyProgram busy("Busy page - Mozilla Firefox");
    ASSERT_TRUE(busy.made_busy());
    const platform::WindowFacts front = *busy.front;

    std::mutex mutex;
    std::vector<std::string> finished;
    std::vector<std::thread> readers;
    for (int i = 0; i < 6; ++i) {
        readers.emplace_back([&] {
            platform::text_field_reader_for_this_thread().text_field_values(front);
            std::lock_guard lock(mutex);
            finished.push_back("address");
        });
    }
    std::this_thread::sleep_for(50ms);  // the reads are asked
    const bool found = pivra::takes_text(focused_element(front));
    {
        std::lock_guard lock(mutex);
        finished.push_back("focus");
    }
    for (auto& reader : readers) reader.join();
    EXPECT_TRUE(found);
    const auto focus = std::find(finished.begin(), finished.end(), "focus") - finished.begin();
    EXPECT_LE(focus, 2) << ::testing::PrintToString(finished);
}

}  // namespace
