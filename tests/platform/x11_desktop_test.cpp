// The real desktop layer against the test display: a window manager (openbox) and a client of
// our own whose windows have chosen titles, classes, types, transients and claimed pids.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "lib/window_commands.hpp"
#include "monitor/active_context.hpp"
#include "platform/doorbell.hpp"
#include "platform/window_actions.hpp"
#include "platform/x_test_desktop.hpp"
#include "windows_taskbar/open_windows.hpp"

namespace {

using namespace std::chrono_literals;

// Waits as long as a loaded machine may need: the wait ends as soon as the condition holds.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds patience = 60s) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class X11Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xtest::display_available()) GTEST_SKIP() << "no X display";
    }

    static std::string real_path(const std::string& path) {
        char buffer[PATH_MAX];
        return ::realpath(path.c_str(), buffer) ? buffer : path;
    }

    // The entries that belong to our client, in the listed order.
    static std::vector<windows_taskbar::OpenWindowEntry> entries_of(pid_t pid) {
        std::vector<windows_taskbar::OpenWindowEntry> mine;
        for (auto& e : windows_taskbar::list_open_windows(platform::window_system_for_this_thread()))
            if (e.pid == static_cast<std::uint32_t>(pid)) mine.push_back(e);
        return mine;
    }
};

TEST_F(X11Desktop, ListsExactlyTheUserVisibleWindowsTopmostFirst) {
    xtest::Desktop desktop;
    const bool two_desktops = desktop.number_of_desktops() > 1;
    // Every window claims pid 1: the server's own record of the client must win over the claim.
    const xtest::TestClient client({
        "title=Alpha editor|class=AlphaEdit|pid=1",                 // 0 listed
        "title=Beta viewer|class=BetaView|pid=1",                   // 1 listed
        "title=Gamma palette|type=utility|pid=1",                   // 2 tool window
        "title=Delta dialog|type=dialog|transient=0|pid=1",         // 3 owned dialog
        "title=Epsilon second view|type=normal|transient=0|pid=1",  // 4 owned, yet an application window
        "title=Zeta off the taskbar|skip_taskbar|pid=1",            // 5 kept off the taskbar
        "class=Untitled|pid=1",                                     // 6 no title
        "title=Eta never shown|withdrawn|pid=1",                    // 7 never mapped
        "title=Theta panel|type=dock|pid=1",                        // 8 a panel
        "title=Iota minimized|iconic|pid=1",                        // 9 listed: minimized is still open
        "title=Kappa elsewhere|desktop=1|pid=1",                    // 10 on another desktop
        "title=Lambda caf\xE9|legacy|pid=1",                        // 11 listed: a Latin-1 legacy title
    });
    const auto& ids = client.windows();
    ASSERT_EQ(ids.size(), 12u);
    ASSERT_TRUE(desktop.activate(ids[1]));

    const auto entries = entries_of(client.pid());
    std::vector<std::string> titles;
    for (const auto& e : entries) titles.push_back(e.title);
    std::map<std::size_t, std::string> listed = {{0, "Alpha editor"},
                                                 {1, "Beta viewer"},
                                                 {4, "Epsilon second view"},
                                                 {9, "Iota minimized"},
                                                 {11, "Lambda caf\xC3\xA9"}};
    if (!two_desktops) listed[10] = "Kappa elsewhere";  // a single desktop has no elsewhere
    std::vector<std::string> expected_titles;
    for (auto id : desktop.stacking_topmost_first()) {
        const auto at = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
        if (listed.count(at)) expected_titles.push_back(listed[at]);
    }
    EXPECT_EQ(titles, expected_titles);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "Beta viewer") << "the window just activated is on top";

    for (const auto& e : entries) {
        EXPECT_EQ(e.process, "pivra_x_test_client");
        EXPECT_EQ(e.path, real_path(xtest::TestClient::executable_path()));
        EXPECT_NE(std::find(ids.begin(), ids.end(), e.hwnd), ids.end());
    }
}

TEST_F(X11Desktop, ReportsFramesAndMinimizedWindowsTheWayThePageExpects) {
    xtest::Desktop desktop;
    const xtest::TestClient client({"title=Framed", "title=Minimized|iconic"});
    const auto& ids = client.windows();
    ASSERT_TRUE(desktop.activate(ids[0]));

    auto& windows = platform::window_system_for_this_thread();
    std::optional<platform::WindowFacts> framed, minimized;
    for (auto& facts : windows.client_windows()) {
        if (facts.handle == ids[0]) framed = facts;
        if (facts.handle == ids[1]) minimized = facts;
    }
    ASSERT_TRUE(framed && minimized);
    EXPECT_EQ(framed->rect, desktop.frame_rect(ids[0]));
    EXPECT_FALSE(framed->minimized);
    EXPECT_TRUE(minimized->minimized);
    EXPECT_EQ(minimized->rect.x, -32000);
    EXPECT_EQ(minimized->rect.y, -32000);

    const auto front = windows.foreground_window();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->handle, ids[0]);
    EXPECT_EQ(front->pid, static_cast<std::uint32_t>(client.pid()));
    EXPECT_EQ(windows.process_image(*front).name, "pivra_x_test_client");
}

TEST_F(X11Desktop, FocusingAnotherWindowMakesTheWatcherSendOneEvent) {
    xtest::Desktop desktop;
    const xtest::TestClient client({"title=First window", "title=Second window"});
    const auto& ids = client.windows();
    ASSERT_TRUE(desktop.activate(ids[0]));

    std::mutex mutex;
    std::vector<monitor::ActiveContext> sent;
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return sent.size();
    };
    std::jthread watcher([&](std::stop_token stop) {
        auto& windows = platform::window_system_for_this_thread();
        auto& fields = platform::text_field_reader_for_this_thread();
        common::SystemClock clock;
        monitor::ContextTracker tracker(windows, fields, clock.now());
        monitor::watch_active_context_loop(
            tracker, clock,
            [&](const monitor::ActiveContext& context) {
                std::lock_guard lock(mutex);
                sent.push_back(context);
            },
            stop);
    });

    ASSERT_TRUE(eventually([&] { return count() > 0; }));
    // A second event for the same window would follow within the watcher's next looks.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(count(), 1u) << "the window in front at start, once";

    ASSERT_TRUE(desktop.activate(ids[1]));
    ASSERT_TRUE(eventually([&] { return count() >= 2; }));
    std::this_thread::sleep_for(200ms);
    watcher.request_stop();
    watcher.join();

    ASSERT_EQ(sent.size(), 2u);
    const auto& context = sent[1];
    EXPECT_EQ(context.process, "pivra_x_test_client");
    EXPECT_EQ(context.title, "Second window");
    EXPECT_EQ(context.pid, static_cast<std::uint32_t>(client.pid()));
    EXPECT_EQ(context.rect, desktop.frame_rect(ids[1]));
    EXPECT_FALSE(context.is_minimized);
    EXPECT_EQ(context.url, std::nullopt);
}

// Windows named only in WM_NAME, as xterm and older toolkits name them: Latin-1 (STRING), compound
// text (xterm writes it for any title that is not all Latin-1), or beside an empty _NET_WM_NAME.
// The title reaches the watcher's context and the window list whole.
TEST_F(X11Desktop, TitlesOnlyInWmNameReachTheWatcherInEveryEncoding) {
    xtest::Desktop desktop;
    struct Case {
        const char* spec;
        const char* title;
    };
    const Case cases[] = {
        {"title=Lambda caf\xE9|legacy", "Lambda café"},
        // "Grüße € u8": the euro sign switches to ISO 8859-15 for one character.
        {"ctext=4772fcdf65201b2d62a4207538", "Grüße € u8"},
        // "日本語 ok": JIS X 0208, then ASCII again.
        {"ctext=1b242842467c4b5c386c1b2842206f6b", "日本語 ok"},
        {"title=Old name|legacy|empty_net_name", "Old name"},
    };
    std::vector<std::string> specs;
    for (const Case& c : cases) specs.push_back(c.spec);
    const xtest::TestClient client(specs);
    const auto& ids = client.windows();
    ASSERT_EQ(ids.size(), std::size(cases));

    auto& windows = platform::window_system_for_this_thread();
    struct NoFields final : platform::TextFieldReader {
        std::vector<std::string> text_field_values(const platform::WindowFacts&) override { return {}; }
    } fields;
    common::SystemClock clock;
    monitor::ContextTracker tracker(windows, fields, clock.now());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ASSERT_TRUE(desktop.activate(ids[i])) << cases[i].title;
        std::optional<monitor::ActiveContext> context;
        EXPECT_TRUE(eventually([&] {
            if (auto sent = tracker.poll(clock.now())) context = sent;
            return context && context->title == cases[i].title;
        })) << cases[i].title
            << ": " << (context ? context->title : "(nothing sent)");
        const auto entries = entries_of(client.pid());
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
            return e.hwnd == ids[i] && e.title == cases[i].title;
        })) << cases[i].title;
    }
}

// What wakes the watcher's wait: each change is made while a thread of its own waits with a
// minute's limit, so a return well within the minute is the change's doing; the look after it
// sees the change.
TEST_F(X11Desktop, WaitingForAChangeSleepsUntilTheWindowInFrontChanges) {
    xtest::Desktop desktop;
    const xtest::TestClient client({"title=Watched", "title=Other"});
    const auto& ids = client.windows();
    ASSERT_TRUE(desktop.activate(ids[0]));
    platform::Doorbell bell;
    const auto move = [&] {
        const auto frame = desktop.frame_rect(ids[0]);
        ASSERT_EQ(std::system(("xdotool windowmove " + std::to_string(ids[0]) + " " + std::to_string(frame.x + 37) +
                               " " + std::to_string(frame.y + 11))
                                  .c_str()),
                  0);
    };
    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<bool(const platform::WindowFacts&)> seen;
    };
    platform::WindowRect before;
    const Change changes[] = {
        {"a new title", [&] { desktop.set_title(ids[0], "Watched, renamed"); },
         [](const auto& w) { return w.title == "Watched, renamed"; }},
        {"a move of the frame", move, [&](const auto& w) { return w.rect.x != before.x; }},
        {"another active window", [&] { ASSERT_TRUE(desktop.activate(ids[1])); },
         [&](const auto& w) { return w.handle == ids[1]; }},
        {"the doorbell", [&] { bell.ring(); }, [](const auto&) { return true; }},
    };
    for (const auto& change : changes) {
        std::atomic<bool> watching{false}, returned{false};
        std::chrono::steady_clock::duration waited{};
        std::optional<platform::WindowFacts> after;
        std::thread waiter([&] {
            auto& windows = platform::window_system_for_this_thread();
            const auto front = windows.foreground_window();  // from now on the server reports changes
            if (front) before = front->rect;
            watching = true;
            // An unrelated notice may wake it first; each wait would sleep a minute without one.
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 20 && !(after && change.seen(*after)); ++i) {
                windows.wait_for_change(60s, bell);
                after = windows.foreground_window();
            }
            waited = std::chrono::steady_clock::now() - start;
            returned = true;
        });
        ASSERT_TRUE(eventually([&] { return watching.load(); }, 30s)) << change.what;
        change.make();
        eventually([&] { return returned.load(); }, 90s);
        waiter.join();
        EXPECT_LT(waited, 30s) << change.what << " did not end the wait";
        ASSERT_TRUE(after) << change.what;
        EXPECT_TRUE(change.seen(*after)) << change.what;
    }

    // At rest it sleeps its whole limit. The window manager may still be settling, so one
    // undisturbed wait of a few is enough.
    auto& windows = platform::window_system_for_this_thread();
    ASSERT_TRUE(windows.foreground_window());
    bool slept = false;
    for (int i = 0; i < 5 && !slept; ++i) {
        const auto start = std::chrono::steady_clock::now();
        windows.wait_for_change(300ms, bell);
        slept = std::chrono::steady_clock::now() - start >= 300ms;
        windows.foreground_window();
    }
    EXPECT_TRUE(slept);
}

TEST_F(X11Desktop, AnActiveWindowThatIsGoneGivesWayToTheDesktop) {
    std::uint64_t stale = 0;
    {
        xtest::Desktop desktop;
        const xtest::TestClient client({"title=Short-lived"});
        stale = client.windows()[0];
        ASSERT_TRUE(desktop.activate(stale));
        ASSERT_TRUE(platform::window_system_for_this_thread().foreground_window());
    }
    // The window manager may go on naming the gone window as active; every look asks the server
    // about the stale handle, which must only give way, never end the process.
    auto& windows = platform::window_system_for_this_thread();
    std::optional<platform::WindowFacts> front;
    for (int i = 0; i < 100; ++i) {
        front = windows.foreground_window();
        if (front && front->handle != stale) break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(front);
    EXPECT_NE(front->handle, stale);
    if (front->desktop) {
        EXPECT_EQ(front->title, "Program Manager");
        EXPECT_EQ(windows.process_image(*front).name, "explorer.exe");
        EXPECT_NE(front->pid, 0u) << "the window manager's own";
    }
}

// The facts the desktop layer reads of one window; nothing once it has gone.
std::optional<platform::WindowFacts> facts_of(std::uint64_t window) {
    for (auto& facts : platform::window_system_for_this_thread().client_windows())
        if (facts.handle == window) return facts;
    return std::nullopt;
}

TEST_F(X11Desktop, FocusBringsAMinimizedWindowBackAndCloseAsksTheTopmostWindowOfTheProcess) {
    xtest::Desktop desktop;
    const xtest::TestClient client(
        {"title=Stays open|on_close=ignore", "title=Closes|on_close=destroy", "title=Minimized|iconic"});
    const auto& ids = client.windows();
    const auto pid = static_cast<std::uint32_t>(client.pid());
    auto& windows = platform::window_system_for_this_thread();
    auto& actions = platform::window_actions_for_this_thread();

    EXPECT_TRUE(pivra::focus_window_by_handle(windows, actions, ids[2]).ok);
    EXPECT_TRUE(eventually([&] { return desktop.active_window() == ids[2]; }));
    EXPECT_TRUE(eventually([&] { return facts_of(ids[2]) && !facts_of(ids[2])->minimized; }));

    // The process's topmost window is the one just focused; then "Closes" once it is on top.
    ASSERT_TRUE(desktop.activate(ids[1]));
    EXPECT_TRUE(pivra::focus_window(windows, actions, pid).ok);  // already active: nothing to do
    EXPECT_EQ(desktop.active_window(), ids[1]);
    EXPECT_TRUE(pivra::close_window(windows, actions, pid).ok);
    EXPECT_TRUE(eventually([&] { return !facts_of(ids[1]); }));
    EXPECT_TRUE(facts_of(ids[0]) && facts_of(ids[2]));

    // A program may refuse: the window stays, and the answer is the same.
    EXPECT_TRUE(pivra::close_window_by_handle(actions, ids[0]).ok);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(facts_of(ids[0]));

    // Stale handles and unknown processes.
    EXPECT_TRUE(pivra::close_window_by_handle(actions, 0x7ffffff0).ok);
    EXPECT_TRUE(pivra::focus_window_by_handle(windows, actions, 0x7ffffff0).ok);
    EXPECT_EQ(pivra::close_window(windows, actions, 0).value, "Window not found");
    EXPECT_TRUE(facts_of(ids[0]) && facts_of(ids[2]));
}

}  // namespace
