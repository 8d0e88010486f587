#include "lib/setup.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "fakes/fake_window_system.hpp"
#include "lib/fake_host.hpp"
#include "screen/fakes.hpp"

namespace {

using namespace std::chrono_literals;
using pivra::BootInstant;
using pivra::SetupThread;
using Steps = std::vector<std::string>;

const char* thread_name(SetupThread thread) {
    switch (thread) {
        case SetupThread::active_context_watcher:
            return "active context watcher";
        case SetupThread::pointer_watcher:
            return "pointer watcher";
        case SetupThread::capture_watcher:
            return "capture watcher";
        case SetupThread::glide_watcher:
            return "glide watcher";
        case SetupThread::boot_fit:
            return "boot fit";
        case SetupThread::safety_net:
            return "safety net";
    }
    return "?";
}

// Records every step; setup takes 12 ms of its clock.
class RecordingSetupHost final : public pivra::SetupHost {
public:
    Steps steps;
    std::vector<std::string> lines;
    std::chrono::steady_clock::time_point clock{std::chrono::seconds(100)};
    std::optional<std::vector<std::string>> links;
    std::optional<std::string> executable = "/opt/pivra/pivra";
    pivra::DeepLinkState deep_links;
    pivra::testing::FakeWindow window;
    bool has_window = true;
    bool tray_fails = false;
    std::optional<SetupThread> cannot_start;

    std::chrono::steady_clock::time_point now() override {
        auto at = clock;
        clock += 6ms;
        return at;
    }
    void log(std::string_view line) override { lines.emplace_back(line); }
    std::optional<std::vector<std::string>> launch_deep_links() override { return links; }
    pivra::DeepLinkState& deep_link_state() override { return deep_links; }
    void emit(std::string_view event, common::Json payload) override {
        steps.push_back("emit " + std::string(event) + " " + payload.dump());
    }
    void listen_for_deep_links() override { steps.push_back("listen for deep links"); }
    std::optional<std::string> executable_path() override { return executable; }
    void start_url_scheme_registration(std::string path) override { steps.push_back("register scheme for " + path); }
    void start(SetupThread thread) override {
        if (cannot_start == thread)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        steps.push_back(std::string("start ") + thread_name(thread));
    }
    void build_tray() override {
        if (tray_fails) throw std::runtime_error("no tray icon");
        steps.push_back("build tray");
    }
    shell::Window* main_window() override {
        steps.push_back("prepare window");
        return has_window ? &window : nullptr;
    }
};

TEST(Setup, RunsItsStepsInOrderAndLogsOnce) {
    RecordingSetupHost host;
    host.links = std::vector<std::string>{"pivra://auth?id_token=abc"};
    BootInstant boot;
    pivra::run_setup(host, boot);
    EXPECT_EQ(host.steps, (Steps{R"(emit pivra-deeplink ["pivra://auth?id_token=abc"])", "listen for deep links",
                                 "register scheme for /opt/pivra/pivra", "start active context watcher",
                                 "start pointer watcher", "start capture watcher", "start glide watcher", "build tray",
                                 "prepare window", "start boot fit", "start safety net"}));
    EXPECT_EQ(host.deep_links.pending.get(), std::vector<std::string>{"pivra://auth?id_token=abc"});
    EXPECT_EQ(host.lines, std::vector<std::string>{"[boot] native setup completed in 6ms"});
    EXPECT_EQ(boot.get(), std::chrono::steady_clock::time_point(std::chrono::seconds(100)));
}

TEST(Setup, SkipsWhatIsNotThere) {
    for (auto links : {std::optional<std::vector<std::string>>{}, std::optional(std::vector<std::string>{})}) {
        RecordingSetupHost host;
        host.links = links;
        host.executable.reset();
        host.has_window = false;
        BootInstant boot;
        pivra::run_setup(host, boot);
        EXPECT_EQ(host.steps.front(), "listen for deep links");
        EXPECT_EQ(host.steps[1], "start active context watcher");
        EXPECT_TRUE(host.deep_links.pending.get().empty());
        EXPECT_EQ(host.lines.size(), 1u);
    }
}

TEST(Setup, ATrayOrThreadFailureEndsSetupThere) {
    RecordingSetupHost tray;
    tray.tray_fails = true;
    BootInstant boot;
    EXPECT_THROW(pivra::run_setup(tray, boot), std::runtime_error);
    EXPECT_EQ(tray.steps.back(), "start glide watcher");
    EXPECT_TRUE(tray.lines.empty());

    RecordingSetupHost thread;
    thread.cannot_start = SetupThread::boot_fit;
    try {
        pivra::run_setup(thread, boot);
        FAIL() << "setup went on without its boot fit";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failed to spawn thread");
    }
    EXPECT_EQ(thread.steps.back(), "prepare window");
}

TEST(SafetyNet, RevealsAWindowNobodyRevealedAfterSevenSeconds) {
    fakes::FakeClock clock;
    BootInstant boot;
    boot.mark(clock.now() - 35ms);  // setup had begun a little earlier
    std::atomic<bool> revealed{false};
    int shows = 0;
    std::vector<std::string> lines;
    pivra::reveal_window_fallback(
        clock, revealed, boot, [&] { return ++shows, true; }, [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(revealed.load());
    EXPECT_EQ(lines, std::vector<std::string>{
                         "[boot] safety net revealed window at 7035ms (frontend ready signal never arrived)"});
}

TEST(SafetyNet, StaysSilentAfterARevealAndWithoutAWindow) {
    fakes::FakeClock clock;
    BootInstant boot;
    boot.mark(clock.now());
    std::atomic<bool> revealed{false};
    int shows = 0;
    std::vector<std::string> lines;
    auto log = [&](std::string_view l) { lines.emplace_back(l); };
    // The page reveals the window 2 s in.
    clock.on_sleep = [&] {
        if (clock.now() - *boot.get() >= 2s) revealed = true;
    };
    pivra::reveal_window_fallback(
        clock, revealed, boot, [&] { return ++shows, true; }, log);
    EXPECT_EQ(shows, 0);

    std::atomic<bool> never{false};
    clock.on_sleep = nullptr;
    pivra::reveal_window_fallback(
        clock, never, boot, [] { return false; }, log);
    EXPECT_FALSE(never.load());
    EXPECT_TRUE(lines.empty());
}

TEST(BootFit, LogsItsOutcomeThenStartsTheGuardian) {
    struct Case {
        bool readable;
        const char* line;
    } cases[] = {{true, "[window_fit] initial fit verified=true drift=0px"},
                 {false, "[window_fit] initial fit verified=false drift=-1px"}};
    for (const auto& c : cases) {
        overlay_fakes::FakeFitWindow window;
        overlay_fakes::FakeMonitors monitors;
        overlay_fakes::FakeGeometry geometry;
        geometry.rect = {0, 0, 1920, 1080};
        geometry.readable = c.readable;
        fakes::FakeClock clock;
        std::vector<std::string> lines;
        pivra::screen::FitContext fit{window,  monitors, geometry,
                                      nullptr, clock,    [&](std::string_view l) { lines.emplace_back(l); }};
        int guardians = 0;
        pivra::fit_window_at_boot(fit, [&] { ++guardians; });
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_EQ(guardians, 1);
    }
}

}  // namespace
