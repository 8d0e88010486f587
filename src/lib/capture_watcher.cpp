// The capture-combination watcher as the program runs it: its own display connection for keys,
// pointer, synthetic input and the clipboard's change counter; the clipboard itself through the
// toolkit on the main thread, which this thread waits for only so long.

#include "lib/capture_watcher.hpp"

#include <chrono>
#include <future>

#include "lib/capture_combination.hpp"
#include "lib/terminals.hpp"
#include "platform/detached_thread.hpp"
#include "platform/pointer.hpp"
#include "platform/window_system.hpp"
#include "shell/services/clipboard.hpp"

namespace pivra {

namespace {

using namespace std::chrono_literals;

// A clipboard owner that has not answered by then counts as a failed read.
constexpr auto kReadPatience = 500ms;
// Saving asks for every format in turn: the patience of a read for the list and for the text, and
// as much again for the formats between.
constexpr auto kSavePatience = 3 * kReadPatience;

// Runs `ask` on the main thread and waits at most `patience` for what it hands to its callback.
template <class T, class Ask>
std::optional<T> ask_main(shell::App& app, std::chrono::milliseconds patience, Ask ask) {
    auto promise = std::make_shared<std::promise<T>>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::future<T> future = promise->get_future();
    app.run_on_main([promise, answered, ask = std::move(ask)]() mutable {
        ask([promise, answered](T value) {
            if (!answered->exchange(true)) promise->set_value(std::move(value));
        });
    });
    if (future.wait_for(patience) != std::future_status::ready) return std::nullopt;
    return future.get();
}

class AppCaptureDesk final : public CaptureDesk {
public:
    explicit AppCaptureDesk(shell::App& app) : app_(app) {}

    std::optional<std::pair<std::int32_t, std::int32_t>> cursor() override {
        auto pointer = platform::pointer_for_this_thread().read();
        if (!pointer) return std::nullopt;
        return std::pair{pointer->x, pointer->y};
    }

    screen::WindowState window_state() override { return app_.state<screen::InteractionState>().window_state.get(); }

    std::uint64_t clipboard_sequence() override { return platform::clipboard_changes_for_this_thread().sequence(); }

    ClipboardSave save_clipboard() override {
        using Saved = std::pair<std::shared_ptr<const shell::ClipboardContents>, std::optional<std::string>>;
        auto saved = ask_main<Saved>(app_, kSavePatience, [](auto done) {
            shell::save_clipboard(kClipboardSaveCap, [done](std::shared_ptr<const shell::ClipboardContents> all,
                                                            std::optional<std::string> text) {
                done(Saved{std::move(all), std::move(text)});
            });
        });
        if (!saved) return {};
        return {std::move(saved->second), std::move(saved->first)};
    }

    std::optional<std::string> read_clipboard_text() override { return read_text(&shell::read_clipboard_text); }

    void restore_clipboard(const ClipboardSave& saved, Restore what) override {
        if (what == Restore::everything) {
            auto contents = std::static_pointer_cast<const shell::ClipboardContents>(saved.everything);
            app_.run_on_main([contents] { shell::restore_clipboard(contents); });
        } else if (what == Restore::text && saved.text) {
            app_.run_on_main([text = *saved.text] { shell::write_clipboard_text(text); });
        }
    }

    void send(std::span<const platform::KeyEvent> events) override {
        platform::synthetic_keys_for_this_thread().send(events);
    }

    std::optional<std::string> selection_without_keys() override {
        return pivra::selection_without_keys(app_, platform::window_system_for_this_thread(),
                                             platform::clipboard_changes_for_this_thread());
    }

    bool other_keys_held() override { return platform::keyboard_for_this_thread().other_keys_held(); }

    void emit(common::Json payload) override { app_.emit(kMagicCaptureEvent, std::move(payload)); }

private:
    std::optional<std::string> read_text(void (*reader)(std::function<void(std::optional<std::string>)>)) {
        auto text = ask_main<std::optional<std::string>>(app_, kReadPatience, [reader](auto done) { reader(done); });
        return text ? *text : std::nullopt;
    }

    shell::App& app_;
};

}  // namespace

std::optional<std::string> selection_without_keys(shell::App& app, platform::WindowSystem& windows,
                                                  platform::ClipboardChanges& selections) {
    const auto front = windows.foreground_window();
    if (!front || front->desktop) return std::nullopt;
    if (selections.owns_primary_selection(front->handle, front->pid)) {
        auto text =
            ask_main<std::optional<std::string>>(app, kReadPatience, [](auto done) { shell::read_primary_text(done); });
        if (text && *text && !(*text)->empty()) return **text;
    }
    if (is_terminal_window(*front)) return std::string();
    return std::nullopt;
}

std::string grab_selected_text_now(shell::App& app) {
    static const common::SystemClock clock;
    AppCaptureDesk desk(app);
    return grab_selection(desk, clock);
}

void start_capture_watcher(shell::App& app) {
    SharedMagicShortcutState keys = app.state<SharedMagicShortcutState>();
    platform::start_detached_thread("capture-watch", [&app, keys] {
        static const common::SystemClock clock;
        AppCaptureDesk desk(app);
        CaptureWatcher watcher(keys, desk, platform::keyboard_for_this_thread(), clock);
        watcher.run();
    });
}

}  // namespace pivra
