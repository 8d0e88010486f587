#include "monitor/active_context.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stop_token>

#include "fakes/fake_window_system.hpp"

namespace {

using namespace std::chrono_literals;
using monitor::ActiveContext;
using platform::WindowFacts;

WindowFacts editor() {
    WindowFacts w;
    w.handle = 0x400001;
    w.visible = true;
    w.title = "notes.txt - Editor";
    w.pid = 100;
    w.rect = {10, 20, 800, 600};
    return w;
}

struct Fixture {
    fakes::FakeWindowSystem desktop;
    fakes::FakeTextFields fields;
    fakes::FakeClock clock;
    monitor::ContextTracker tracker{desktop, fields, clock.now()};

    Fixture() {
        desktop.processes[100] = {"editor", "/usr/bin/editor"};
        desktop.processes[200] = {"firefox-esr", "/usr/lib/firefox-esr/firefox-esr"};
    }
    std::optional<ActiveContext> poll_after(std::chrono::milliseconds elapsed = 30ms) {
        clock.advance(elapsed);
        return tracker.poll(clock.now());
    }
};

// One look at the desktop: what is in front, and whether a context is sent.
struct Step {
    const char* what;
    std::function<void(std::optional<WindowFacts>&)> change;
    bool sent;
    bool minimized = false;
};

TEST(ContextTracker, SendsOnlyWhenProcessTitleRectangleOrAddressChanged) {
    const auto own = [](std::optional<WindowFacts>& w) {
        w = editor();
        w->pid = 4242;
        w->title = "Pivra";
    };
    const Step steps[] = {
        {"the first window in front is sent, even untitled", [](auto& w) { w = editor(), w->title = ""; }, true},
        {"the same context again", [](auto&) {}, false},
        {"a title change", [](auto& w) { w->title = "notes.txt - Editor"; }, true},
        {"our own window in front", own, false},
        {"back to the same window", [](auto& w) { w = editor(); }, false},
        {"nothing in front", [](auto& w) { w.reset(); }, false},
        {"a window whose process is unknown", [](auto& w) { w = editor(), w->pid = 0; }, false},
        {"back again", [](auto& w) { w = editor(); }, false},
        {"moved", [](auto& w) { w->rect.x = 11; }, true},
        {"resized", [](auto& w) { w->rect.height = 601; }, true},
        {"minimized: the rectangle goes off screen",
         [](auto& w) { w->minimized = true, w->rect.x = w->rect.y = -32000; }, true, true},
        {"the iconic state alone", [](auto& w) { w->minimized = false; }, false},
        {"restored",
         [](auto& w) {
             w->rect = {11, 20, 800, 601};
         },
         true, false},
        {"far left yet not iconic counts as minimized", [](auto& w) { w->rect.x = -30000; }, true, true},
        {"another process with the same title", [](auto& w) { w->pid = 200, w->rect.x = 11; }, true},
    };

    Fixture f;
    std::optional<WindowFacts> front;
    for (const auto& step : steps) {
        step.change(front);
        f.desktop.foreground = front;
        const auto sent = f.poll_after();
        ASSERT_EQ(sent.has_value(), step.sent) << step.what;
        if (!sent) continue;
        EXPECT_EQ(sent->pid, front->pid) << step.what;
        EXPECT_EQ(sent->title, front->title) << step.what;
        EXPECT_EQ(sent->rect, front->rect) << step.what;
        EXPECT_EQ(sent->is_minimized, step.minimized) << step.what;
        EXPECT_EQ(sent->process, front->pid == 100 ? "editor" : "firefox-esr") << step.what;
    }
}

TEST(ContextTracker, AsksForTheExecutableOnlyWhenTheProcessChanged) {
    Fixture f;
    f.desktop.processes.erase(100);  // cannot be read: "Unknown"
    f.desktop.foreground = editor();
    EXPECT_EQ(f.poll_after()->process, "Unknown");
    f.desktop.processes[100] = {"editor", "/usr/bin/editor"};
    f.desktop.foreground->title = "other.txt - Editor";
    EXPECT_EQ(f.poll_after()->process, "Unknown") << "the name is kept while the process stays the same";
    EXPECT_EQ(f.desktop.image_queries, 1);

    auto browser = editor();
    browser.pid = 200;
    f.desktop.foreground = browser;
    EXPECT_EQ(f.poll_after()->process, "firefox-esr");
    f.desktop.foreground = editor();
    EXPECT_EQ(f.poll_after()->process, "editor") << "asked again after another process was sent";
    EXPECT_EQ(f.desktop.image_queries, 3);
}

TEST(ContextTracker, ReadsABrowsersAddressOnNewTitlesAndAtMostEvery750ms) {
    Fixture f;
    auto browser = editor();
    browser.pid = 200;
    browser.title = "Example - Mozilla Firefox";
    f.desktop.foreground = browser;
    f.fields.values = {"example.com/start"};

    auto sent = f.poll_after();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->url, "https://example.com/start");
    EXPECT_EQ(f.fields.reads, 1);

    // Same window and title: the address is not read again before 750 ms have passed since the
    // last read began.
    f.fields.values = {"example.com/next"};
    EXPECT_FALSE(f.poll_after(30ms));
    EXPECT_FALSE(f.poll_after(719ms));  // 749 ms after the read
    EXPECT_EQ(f.fields.reads, 1);
    sent = f.poll_after(1ms);  // 750 ms
    ASSERT_TRUE(sent) << "the address changed";
    EXPECT_EQ(sent->url, "https://example.com/next");
    EXPECT_EQ(f.fields.reads, 2);

    // A new tab with a new title is read at once.
    f.fields.values = {"example.org"};
    f.desktop.foreground->title = "Other - Mozilla Firefox";
    sent = f.poll_after(30ms);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->url, "https://example.org");
    EXPECT_EQ(f.fields.reads, 3);

    // The address disappearing is a change too; an unchanged re-read sends nothing.
    f.fields.values = {};
    sent = f.poll_after(750ms);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->url, std::nullopt);
    EXPECT_FALSE(f.poll_after(750ms));
}

TEST(ContextTracker, NeverSearchesTheFieldsOfOtherPrograms) {
    Fixture f;
    f.fields.values = {"example.com"};
    f.desktop.foreground = editor();
    EXPECT_EQ(f.poll_after()->url, std::nullopt);
    EXPECT_EQ(f.fields.reads, 0);
}

TEST(BrowserUrl, TakesTheFirstFieldThatHoldsAnAddress) {
    const struct {
        const char* value;
        std::optional<std::string> address;
    } cases[] = {
        {"example.com/path?q=1", "https://example.com/path?q=1"},
        {"  example.com  ", "https://example.com"},
        {"http://intranet/", "http://intranet/"},
        {"https://a.test/x", "https://a.test/x"},
        {"httpbin", "https://httpbin"},       // begins with "http" yet has no scheme
        {"localhost", std::nullopt},          // neither a full stop nor "http"
        {"how to cook rice.", std::nullopt},  // a search being typed
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(monitor::address_from_field(c.value), c.address) << c.value;

    fakes::FakeTextFields fields;
    fields.values = {"find me a recipe", "localhost", "example.net", "example.org"};
    EXPECT_EQ(monitor::read_browser_url(fields, editor(), "chrome"), "https://example.net");
}

TEST(BrowserUrl, KnowsBrowsersByAWordAnywhereInTheirName) {
    for (const char* name : {"firefox-esr", "Google-Chrome", "msedge", "brave-browser", "vivaldi-bin", "opera",
                             "thorium-browser", "zenity"})
        EXPECT_TRUE(monitor::is_browser_process(name)) << name;
    for (const char* name : {"editor", "Unknown", "gnome-terminal-server"})
        EXPECT_FALSE(monitor::is_browser_process(name)) << name;
}

TEST(ActiveContext, LeavesTheAddressOutEntirelyWhenNoneWasRead) {
    ActiveContext context{"editor", "a.txt", 100, {-5, 20, 800, 600}, false, std::nullopt};
    EXPECT_EQ(common::dump_json(monitor::to_json(context)),
              R"({"process":"editor","title":"a.txt","pid":100,"x":-5,"y":20,"width":800,"height":600,)"
              R"("is_minimized":false})");
    context.url = "https://example.com";
    EXPECT_EQ(common::dump_json(monitor::to_json(context)),
              R"({"process":"editor","title":"a.txt","pid":100,"x":-5,"y":20,"width":800,"height":600,)"
              R"("is_minimized":false,"url":"https://example.com"})");
}

TEST(WatchActiveContextLoop, LooksEvery30msAndSendsARunningClockOnEveryPoll) {
    Fixture f;
    f.desktop.foreground = editor();
    int tick = 0;
    std::stop_source stop;
    std::vector<ActiveContext> sent;
    f.clock.on_sleep = [&] {
        f.desktop.foreground->title = "Clock " + std::to_string(tick / 2);  // changes every other poll
        if (++tick == 6) stop.request_stop();
    };
    monitor::watch_active_context_loop(
        f.tracker, f.clock, [&](const ActiveContext& c) { sent.push_back(c); }, stop.get_token());
    EXPECT_EQ(f.clock.sleeps, std::vector<std::chrono::nanoseconds>(6, 30ms));
    // The polls saw "Clock 0" twice, "Clock 1" twice and "Clock 2" once; the sixth sleep ended the loop.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].title, "Clock 0");
    EXPECT_EQ(sent[2].title, "Clock 2");
}

}  // namespace
