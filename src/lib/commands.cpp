#include "lib/commands.hpp"

#include "common/log.hpp"
#include "lib/capture.hpp"
#include "lib/capture_watcher.hpp"
#include "lib/dispatcher.hpp"
#include "lib/host.hpp"
#include "monitor/active_context.hpp"
#include "platform/desktop_open.hpp"
#include "screen/window_fit.hpp"
#include "shell/services/clipboard.hpp"

namespace pivra {

namespace {

// The running application as the commands see it. It holds nothing but the App, which lives until
// the process ends, so a copy made on any thread is as good as the original.
class AppHost final : public Host {
public:
    explicit AppHost(shell::App& app) : app_(app) {}

    shell::Window* main_window() override { return app_.window(screen::kMainWindow); }

    void spawn(std::function<void(Host&)> task) override {
        app_.spawn([&app = app_, task = std::move(task)] {
            AppHost host(app);
            task(host);
        });
    }

    void after(std::chrono::milliseconds delay, std::function<void(Host&)> task) override {
        app_.run_on_main_after(delay, [&app = app_, task = std::move(task)] {
            AppHost host(app);
            task(host);
        });
    }

    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void log(std::string_view line) override { common::log_line(line); }
    common::Failure open_address(const std::string& address) override {
        return platform::open_with_default_handler(address);
    }
    platform::AppCatalogue& app_catalogue() override { return platform::app_catalogue(); }
    platform::AppLauncher& app_launcher() override { return platform::app_launcher(); }
    platform::IconRenderer& icon_renderer() override { return platform::icon_renderer(); }
    void choose_executable(std::uint64_t keep_below,
                           std::function<void(Host&, std::optional<std::string>)> done) override {
        platform::file_picker().choose_executable(
            keep_below, [&app = app_, done = std::move(done)](std::optional<std::string> path) {
                AppHost host(app);
                done(host, std::move(path));
            });
    }
    platform::Monitors& monitors() override { return platform::monitors_for_this_thread(); }
    platform::WindowGeometry& window_geometry() override { return platform::window_geometry_for_this_thread(); }
    platform::WindowSystem& window_system() override { return platform::window_system_for_this_thread(); }
    platform::ScreenCapture& screen_capture() override {
        // The App, and so what its overlay keeps of the screen, lives until the process ends.
        thread_local ScreenWithoutOverlay capture(platform::screen_capture_for_this_thread(), *app_.screen_below());
        return capture;
    }
    platform::Pointer& pointer() override { return platform::pointer_for_this_thread(); }
    platform::AreaSelection& area_selection() override { return platform::area_selection(); }
    platform::Thumbnails& thumbnails() override { return platform::thumbnails(); }
    std::function<void(std::string)> png_clipboard() override {
        return [&app = app_](std::string png) {
            app.run_on_main([png = std::move(png)]() mutable { shell::write_clipboard_png(std::move(png)); });
        };
    }
    std::shared_ptr<platform::Microphones> microphones() override { return platform::system_microphones(); }

    platform::WindowActions& window_actions() override { return platform::window_actions_for_this_thread(); }
    TypingQueue& typing() override {
        // One input thread for the program; the App it copies through lives until the process ends.
        static const std::unique_ptr<TypingQueue> queue =
            make_typing_thread([&app = app_] { return grab_selected_text_now(app); });
        return *queue;
    }
    void find_focused_element(const platform::WindowFacts& window,
                              std::function<void(std::optional<platform::FocusedElement>)> done) override {
        platform::find_focused_element(window, std::move(done));
    }

    screen::InteractionState& interaction_state() override { return app_.state<screen::InteractionState>(); }
    DeepLinkState& deep_link_state() override { return app_.state<DeepLinkState>(); }
    SharedMagicShortcutState magic_shortcut_state() override { return app_.state<SharedMagicShortcutState>(); }
    voice::VoiceState& voice_state() override { return app_.state<voice::VoiceState>(); }
    common::Json last_active_context() override { return app_.state<monitor::LastActiveContext>().payload.get(); }

private:
    shell::App& app_;
};

}  // namespace

bool dispatch_command(shell::App& app, shell::Request& request) {
    AppHost host(app);
    return dispatch(host, request);
}

}  // namespace pivra
