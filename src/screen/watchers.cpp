#include "screen/watchers.hpp"

#include <exception>
#include <string>
#include <thread>

#include "common/log.hpp"
#include "platform/detached_thread.hpp"
#include "platform/keyboard_focus.hpp"
#include "screen/glide_gesture.hpp"
#include "screen/pointer_watcher.hpp"

namespace pivra::screen {

namespace {

InteractionState* managed_interaction_state(shell::App& app) {
    try {
        return &app.state<InteractionState>();
    } catch (const std::logic_error&) {
        return nullptr;
    }
}

// The window "main" for the pointer watcher. Its handle is asked for once: the window lives as long
// as the program. The minimized state is read over the watcher's own connection, not through the
// event loop, so a quiet cycle costs no wait on the main thread.
class AppOverlayWindow final : public OverlayWindow {
public:
    explicit AppOverlayWindow(shell::App& app) : app_(app) {}

    bool exists() override {
        if (!exists_ || handle_ == 0) {
            app_.run_on_main_and_wait([this] {
                shell::Window* window = app_.window(kMainWindow);
                exists_ = window != nullptr;
                handle_ = window ? window->native_handle() : 0;
            });
        }
        return exists_;
    }

    bool is_minimized() override {
        return handle_ != 0 && platform::window_geometry_for_this_thread().is_iconic(handle_);
    }

    void set_input(const InputShape& shape) override {
        const bool everywhere = shape.kind == InputShape::Kind::everywhere;
        on_window([everywhere, rects = zone_pixels(shape.zones)](shell::Window& window) {
            if (everywhere)
                window.set_input_everywhere();
            else
                window.set_input_region(rects);
        });
    }

    void raise() override {
        on_window([](shell::Window& window) {
            window.set_always_on_top(true);
            window.show();  // shown and raised over every other window
        });
    }

    void take_keyboard() override {
        on_window([](shell::Window& window) { window.set_focus(); });
    }

    void give_back_keyboard() override { platform::keyboard_focus_for_this_thread().give_back(handle_); }

private:
    template <class F>
    void on_window(F f) {
        app_.run_on_main([&app = app_, f = std::move(f)] {
            if (shell::Window* window = app.window(kMainWindow)) f(*window);
        });
    }

    shell::App& app_;
    bool exists_ = false;
    platform::WindowHandle handle_ = 0;
};

void watch_pointer(shell::App& app, const std::atomic<bool>& revealed) {
    InteractionState* state = managed_interaction_state(app);
    if (!state) return;
    AppOverlayWindow window(app);
    common::SystemClock clock;
    PointerWatcher watcher(*state, revealed, platform::pointer_for_this_thread(), window,
                           [&app] { app.emit(std::string(kClickAwayEvent), nullptr); });
    for (;;) {
        try {
            watch_pointer_loop(watcher, clock);
        } catch (...) {
            // The event loop has ended (the program is on its way out) or a call failed: look again
            // a period later.
            clock.sleep_for(kPointerPeriod);
        }
    }
}

void watch_glide_gesture(shell::App& app) {
    common::SystemClock clock;
    for (;;) {
        try {
            watch_glide_gesture_loop(platform::pointer_for_this_thread(), clock, [&app](std::string_view direction) {
                app.emit(std::string(kGlideEvent), std::string(direction));
            });
        } catch (...) {
            clock.sleep_for(kGlidePeriod);
        }
    }
}

void guard(shell::App& app) {
    AppFit fit(app);
    for (;;) {
        try {
            guard_window_fit(fit.context());
        } catch (...) {
            // A check that failed half-way is made again at the next period.
        }
    }
}

}  // namespace

AppFit::AppFit(shell::App& app)
    : window_([&app](const std::function<void(shell::Window*)>& call) {
          app.run_on_main_and_wait([&] { call(app.window(kMainWindow)); });
      }),
      context_{window_,
               platform::monitors_for_this_thread(),
               platform::window_geometry_for_this_thread(),
               managed_interaction_state(app),
               clock_,
               [](std::string_view line) { common::log_line(line); }} {}

void start_pointer_watcher(shell::App& app, const std::atomic<bool>& revealed) {
    platform::start_detached_thread("pointer-watcher", [&app, &revealed] { watch_pointer(app, revealed); });
}

void start_glide_watcher(shell::App& app) {
    platform::start_detached_thread("glide-watcher", [&app] { watch_glide_gesture(app); });
}

void spawn_fit_guardian(shell::App& app) {
    try {
        platform::start_detached_thread(kGuardianThreadName, [&app] { guard(app); });
    } catch (const std::exception& e) {
        common::log_line(std::string(kWindowFitLog) + "failed to spawn guardian: " + e.what());
    }
}

}  // namespace pivra::screen
