#include "lib/setup.hpp"

#include <stdexcept>
#include <system_error>

#include "common/log.hpp"
#include "common/text.hpp"
#include "lib/capture_watcher.hpp"
#include "lib/deep_links.hpp"
#include "lib/tray.hpp"
#include "monitor/active_context.hpp"
#include "platform/detached_thread.hpp"
#include "platform/process.hpp"
#include "screen/watchers.hpp"
#include "shell/services/deep_link.hpp"

namespace pivra {

namespace {

constexpr std::string_view kSpawnFailure = "failed to spawn thread";

template <class Start>
void spawn(Start&& start) {
    try {
        start();
    } catch (const std::system_error&) {
        throw std::runtime_error(std::string(kSpawnFailure));
    }
}

std::string elapsed_text(const BootInstant& boot, std::chrono::steady_clock::time_point now) {
    const auto at = boot.get();
    return std::to_string(at ? elapsed_ms(*at, now) : 0) + "ms";
}

// Setup over the running application.
class AppSetupHost final : public SetupHost {
public:
    explicit AppSetupHost(shell::App& app) : app_(app) {}

    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void log(std::string_view line) override { common::log_line(line); }

    std::optional<std::vector<std::string>> launch_deep_links() override {
        auto* service = app_.service<shell::DeepLinkService>();
        if (!service) return std::nullopt;
        return service->current();
    }

    DeepLinkState& deep_link_state() override { return app_.state<DeepLinkState>(); }
    void emit(std::string_view event, common::Json payload) override {
        app_.emit(std::string(event), std::move(payload));
    }

    void listen_for_deep_links() override {
        app_.listen(std::string(shell::kNewUrlEvent),
                    [&app = app_](const common::Json& payload) { on_deep_link_urls(app, payload); });
    }

    std::optional<std::string> executable_path() override {
        const std::string path = platform::executable_path().string();
        // The fall-back answer "/proc/self/exe" names no file the desktop could start later.
        if (path.empty() || path == "/proc/self/exe") return std::nullopt;
        if (common::limit_utf16_units(path, path.size()) != path) return std::nullopt;  // not UTF-8
        return path;
    }

    void start_url_scheme_registration(std::string executable) override {
        platform::start_detached_thread("url-scheme",
                                        [executable = std::move(executable)] { register_url_scheme(executable); });
    }

    void start(SetupThread thread) override {
        shell::App& app = app_;
        switch (thread) {
            case SetupThread::active_context_watcher:
                monitor::start_active_context_watcher(app);
                break;
            case SetupThread::pointer_watcher:
                screen::start_pointer_watcher(app, WINDOW_REVEALED);
                break;
            case SetupThread::capture_watcher:
                start_capture_watcher(app);
                break;
            case SetupThread::glide_watcher:
                screen::start_glide_watcher(app);
                break;
            case SetupThread::boot_fit:
                platform::start_detached_thread("boot-fit", [&app] {
                    screen::AppFit fit(app);
                    fit_window_at_boot(fit.context(), [&app] { screen::spawn_fit_guardian(app); });
                });
                break;
            case SetupThread::safety_net:
                platform::start_detached_thread("safety-net", [&app] {
                    const common::SystemClock clock;
                    reveal_window_fallback(
                        clock, WINDOW_REVEALED, BOOT_INSTANT,
                        [&app] {
                            bool shown = false;
                            app.run_on_main_and_wait([&] {
                                if (shell::Window* window = app.window(screen::kMainWindow)) {
                                    window->show();
                                    shown = true;
                                }
                            });
                            return shown;
                        },
                        [](std::string_view line) { common::log_line(line); });
                });
                break;
        }
    }

    void build_tray() override { pivra::build_tray(app_); }
    shell::Window* main_window() override { return app_.window(screen::kMainWindow); }

private:
    shell::App& app_;
};

}  // namespace

void run_setup(SetupHost& host, BootInstant& boot) {
    boot.mark(host.now());

    if (auto links = host.launch_deep_links(); links && !links->empty()) {
        host.deep_link_state().pending.with(
            [&](std::vector<std::string>& pending) { pending.insert(pending.end(), links->begin(), links->end()); });
        host.emit(kDeepLinkEvent, common::Json(*links));
    }

    host.listen_for_deep_links();

    if (auto executable = host.executable_path())
        spawn([&] { host.start_url_scheme_registration(std::move(*executable)); });

    spawn([&] { host.start(SetupThread::active_context_watcher); });
    spawn([&] { host.start(SetupThread::pointer_watcher); });
    spawn([&] { host.start(SetupThread::capture_watcher); });
    spawn([&] { host.start(SetupThread::glide_watcher); });

    host.build_tray();

    if (shell::Window* window = host.main_window()) {
        window->set_input_region({});  // every mouse event passes through to the windows below
        window->set_decorations(false);
        window->set_shadow(false);
        window->set_title("");
    }

    spawn([&] { host.start(SetupThread::boot_fit); });
    spawn([&] { host.start(SetupThread::safety_net); });

    if (boot.get()) host.log("[boot] native setup completed in " + elapsed_text(boot, host.now()));
}

void setup_app(shell::App& app) {
    AppSetupHost host(app);
    run_setup(host, BOOT_INSTANT);
}

void fit_window_at_boot(screen::FitContext& fit, const std::function<void()>& spawn_guardian) {
    const screen::FitOutcome outcome = screen::fit_main_window(fit);
    fit.log(std::string(screen::kWindowFitLog) + "initial fit verified=" + (outcome.verified ? "true" : "false") +
            " drift=" + std::to_string(screen::printed_drift(outcome.drift)) + "px");
    spawn_guardian();
}

void reveal_window_fallback(const common::Clock& clock, std::atomic<bool>& revealed, const BootInstant& boot,
                            const std::function<bool()>& show, const std::function<void(std::string_view)>& log) {
    clock.sleep_for(kSafetyNetDelay);
    if (revealed.load()) return;
    if (!show()) return;
    revealed.exchange(true);
    log("[boot] safety net revealed window at " + elapsed_text(boot, clock.now()) +
        " (frontend ready signal never arrived)");
}

}  // namespace pivra
