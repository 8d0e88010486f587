// Typing at the cursor and the text-field test against a real display (scripts/bench.sh starts one
// with a window manager, and runs this on a session bus of its own for the accessibility service):
// texts typed into another program's text field through the program's input thread while a main
// loop here counts how long it went without a turn, and the look-up of that window's focused
// element. Prints one line per figure with its budget.

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/typing.hpp"
#include "platform/text_fields.hpp"
#include "platform/threads.hpp"
#include "platform/window_system.hpp"
#include "platform/x_test_desktop.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

// A main loop that turns every millisecond while `work` runs on its own thread and calls back;
// answers the work's time and the longest the loop went between two turns.
struct LoopRun {
    double work_ms = 0;
    double longest_gap_ms = 0;
    bool ok = false;
};

LoopRun run_beside_main_loop(const std::function<void(std::function<void(bool)>)>& work) {
    struct State {
        GMainLoop* loop = nullptr;
        Clock::time_point last;
        Clock::duration longest{};
        Clock::time_point finished;
        bool ok = false;
    };
    auto state = std::make_shared<State>();
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    state->loop = g_main_loop_new(context, FALSE);
    GSource* tick = g_timeout_source_new(1);
    g_source_set_callback(
        tick,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<State*>(data);
            const auto now = Clock::now();
            s->longest = std::max(s->longest, now - s->last);
            s->last = now;
            return G_SOURCE_CONTINUE;
        },
        state.get(), nullptr);
    g_source_attach(tick, context);

    const auto start = Clock::now();
    state->last = start;
    work([state, context](bool ok) {
        state->finished = Clock::now();
        state->ok = ok;
        // Quit on the loop's own thread, so nothing touches the loop while it runs a turn.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            state->loop, nullptr);
        g_source_attach(quit, context);
        g_source_unref(quit);
    });
    g_main_loop_run(state->loop);

    g_source_destroy(tick);
    g_source_unref(tick);
    g_main_loop_unref(state->loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return {ms(state->finished - start), ms(state->longest), state->ok};
}

// 100 characters that no key of a US layout gives: 59 distinct Cyrillic and Hebrew letters.
std::string off_keymap_text() {
    std::vector<gunichar> letters;
    for (gunichar c = 0x0430; c <= 0x044F; ++c) letters.push_back(c);
    for (gunichar c = 0x05D0; c <= 0x05EA; ++c) letters.push_back(c);
    std::string text;
    for (int i = 0; i < 100; ++i) {
        char utf8[6];
        const int length = g_unichar_to_utf8(letters[static_cast<std::size_t>(i) % letters.size()], utf8);
        text.append(utf8, static_cast<std::size_t>(length));
    }
    return text;
}

std::string ascii_text() {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "abcdefghij klmnopqrstuvwxyz,ABCDEFGHIJ 0123456789."[i % 49];
    return text;
}

void bench_typing(pivra::TypingQueue& typing, const char* name, const std::string& text, double budget_ms) {
    std::vector<double> times, gaps;
    bool ok = true;
    for (int i = 0; i < 5; ++i) {
        const LoopRun run = run_beside_main_loop([&](std::function<void(bool)> done) {
            typing.type(text, [done](pivra::Outcome outcome) { done(outcome.ok); });
        });
        ok = ok && run.ok;
        times.push_back(run.work_ms);
        gaps.push_back(run.longest_gap_ms);
    }
    const double typed = median(times);
    const double longest_gap = *std::max_element(gaps.begin(), gaps.end());
    std::printf(
        "[input] typing %s: median %.0f ms over 5 (budget %.0f ms: %s), longest main-loop gap %.1f ms "
        "(budget 16 ms: %s)%s\n",
        name, typed, budget_ms, verdict(typed < budget_ms), longest_gap, verdict(longest_gap <= 16.0),
        ok ? "" : "; a send FAILED");
}

std::optional<platform::FocusedElement> focused_element(const platform::WindowFacts& window, double* took_ms) {
    auto answer = std::make_shared<std::promise<std::optional<platform::FocusedElement>>>();
    auto future = answer->get_future();
    const auto start = Clock::now();
    platform::find_focused_element(window, [answer](auto element) { answer->set_value(element); });
    if (future.wait_for(5s) != std::future_status::ready) return std::nullopt;
    auto element = future.get();
    if (took_ms) *took_ms = ms(Clock::now() - start);
    return element;
}

void bench_text_field_test(const platform::WindowFacts& window) {
    // The program joins the accessibility bus a moment after its window shows.
    std::optional<platform::FocusedElement> element;
    for (int i = 0; i < 100 && !element; ++i) {
        element = focused_element(window, nullptr);
        if (!element) std::this_thread::sleep_for(50ms);
    }
    if (!element) {
        std::printf("[input] text-field test: the window's focused element was never found; nothing measured\n");
        return;
    }
    std::vector<double> times;
    bool takes = true;
    for (int i = 0; i < 21; ++i) {
        double took = 0;
        const auto found = focused_element(window, &took);
        takes = takes && pivra::takes_text(found);
        times.push_back(took);
    }
    const double typical = median(times);
    std::printf("[input] text-field test on a GTK entry: median %.1f ms, max %.1f ms over 21 (budget 30 ms: %s)%s\n",
                typical, *std::max_element(times.begin(), times.end()), verdict(typical < 30.0),
                takes ? "" : "; the entry was NOT taken for a text field");
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    platform::init_windowing_threads();
    if (!xtest::display_available()) {
        std::fprintf(stderr, "input bench: no X display\n");
        return 1;
    }
    xtest::Desktop desktop;
    // A text field that takes what is typed, in front with the keyboard.
    const xtest::TestClient program(PIVRA_TEXT_FIELD_PROGRAM, {"Input bench", ""});
    if (program.windows().empty() || !desktop.activate(program.windows().front())) {
        std::fprintf(stderr, "input bench: the window manager did not activate the text field's window\n");
        return 1;
    }

    const LoopRun idle = run_beside_main_loop([](std::function<void(bool)> done) {
        std::thread([done] {
            std::this_thread::sleep_for(500ms);
            done(true);
        }).detach();
    });
    std::printf("[input] main loop alone for 500 ms: longest gap %.1f ms (the machine's own noise)\n",
                idle.longest_gap_ms);

    const auto typing = pivra::make_typing_thread([] { return std::string(); });
    bench_typing(*typing, "1,000 ASCII characters", ascii_text(), 300.0);
    bench_typing(*typing, "100 characters on no key (59 distinct)", off_keymap_text(), 1000.0);

    const auto front = platform::window_system_for_this_thread().foreground_window();
    if (!front) {
        std::printf("[input] text-field test: no window in front; nothing measured\n");
        return 0;
    }
    bench_text_field_test(*front);
    return 0;
}
