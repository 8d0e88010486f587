// Run with a display and a window manager (scripts/bench.sh starts both).

#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include "monitor/active_context.hpp"
#include "platform/x_test_desktop.hpp"
#include "windows_taskbar/open_windows.hpp"

namespace {

std::vector<std::string> titled_windows(int count) {
    std::vector<std::string> specs;
    for (int i = 0; i < count; ++i) specs.push_back("title=Window " + std::to_string(i));
    return specs;
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One look of the watcher while nothing changes: the common case, 33 times a second.
void BM_WatcherCycleUnchanged(benchmark::State& state) {
    if (!xtest::display_available()) {
        state.SkipWithError("no X display");
        return;
    }
    const xtest::TestClient client(titled_windows(static_cast<int>(state.range(0))));
    xtest::Desktop desktop;
    if (!desktop.activate(client.windows().back())) {
        state.SkipWithError("the window manager did not activate the window");
        return;
    }

    auto& windows = platform::window_system_for_this_thread();
    auto& fields = platform::text_field_reader_for_this_thread();
    common::SystemClock clock;
    monitor::ContextTracker tracker(windows, fields, clock.now());
    tracker.poll(clock.now());  // the first look sends the window in front
    for (auto _ : state) {
        auto sent = tracker.poll(clock.now());
        if (sent) state.SkipWithError("the context changed during the run");
        benchmark::DoNotOptimize(sent);
    }
}
BENCHMARK(BM_WatcherCycleUnchanged)->ArgName("windows")->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

// One look of the watcher after the title of the window in front changed: the facts are read
// again and a context is sent.
void BM_WatcherCycleTitleChanged(benchmark::State& state) {
    if (!xtest::display_available()) {
        state.SkipWithError("no X display");
        return;
    }
    const xtest::TestClient client(titled_windows(static_cast<int>(state.range(0))));
    xtest::Desktop desktop;
    const auto front = client.windows().back();
    if (!desktop.activate(front)) {
        state.SkipWithError("the window manager did not activate the window");
        return;
    }

    auto& windows = platform::window_system_for_this_thread();
    auto& fields = platform::text_field_reader_for_this_thread();
    common::SystemClock clock;
    monitor::ContextTracker tracker(windows, fields, clock.now());
    tracker.poll(clock.now());
    int missed = 0;
    int title = 0;
    for (auto _ : state) {
        state.PauseTiming();
        desktop.set_title(front, "Clock " + std::to_string(++title));
        std::this_thread::sleep_for(std::chrono::microseconds(300));  // the notice on its way to us
        state.ResumeTiming();
        auto sent = tracker.poll(clock.now());
        if (!sent) ++missed;  // the server's notice had not reached us yet
        benchmark::DoNotOptimize(sent);
    }
    state.counters["missed"] = missed;
}
BENCHMARK(BM_WatcherCycleTitleChanged)->ArgName("windows")->Arg(50)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// get_open_windows with 50 windows of one client open.
void BM_ListOpenWindows(benchmark::State& state) {
    if (!xtest::display_available()) {
        state.SkipWithError("no X display");
        return;
    }
    const xtest::TestClient client(titled_windows(static_cast<int>(state.range(0))));
    auto& windows = platform::window_system_for_this_thread();
    for (auto _ : state) benchmark::DoNotOptimize(windows_taskbar::list_open_windows(windows));
}
BENCHMARK(BM_ListOpenWindows)->ArgName("windows")->Arg(50)->Unit(benchmark::kMicrosecond);

// The watcher thread as it runs in the program, for five seconds at an idle desktop: the share of
// one core it takes (the X server's side of each look not counted).
void BM_WatcherIdleCoreShare(benchmark::State& state) {
    if (!xtest::display_available()) {
        state.SkipWithError("no X display");
        return;
    }
    const xtest::TestClient client(titled_windows(50));
    xtest::Desktop desktop;
    if (!desktop.activate(client.windows().back())) {
        state.SkipWithError("the window manager did not activate the window");
        return;
    }
    for (auto _ : state) {
        std::atomic<double> cpu{0};
        std::atomic<int> sent{0};
        const auto started = std::chrono::steady_clock::now();
        {
            std::jthread watcher([&](std::stop_token stop) {
                auto& windows = platform::window_system_for_this_thread();
                auto& fields = platform::text_field_reader_for_this_thread();
                common::SystemClock clock;
                monitor::ContextTracker tracker(windows, fields, clock.now());
                tracker.poll(clock.now());  // connected, and the window in front sent once
                const double before = thread_cpu_seconds();
                monitor::watch_active_context_loop(
                    tracker, clock, [&](const monitor::ActiveContext&) { ++sent; }, stop);
                cpu = thread_cpu_seconds() - before;
            });
            std::this_thread::sleep_for(std::chrono::seconds(5));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.counters["core_percent"] = 100.0 * cpu.load() / wall;
        state.counters["contexts_sent"] = sent.load();
    }
}
BENCHMARK(BM_WatcherIdleCoreShare)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
