#pragma once
// Setup: runs once on the main thread when the event loop starts, with the window "main" created
// and hidden. It takes the boot instant, hands the launch's deep links to the page, starts every
// long-lived thread, builds the tray, prepares the window to let the mouse through, starts the
// boot fit and arms the safety net that shows the window if the page never does.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/json.hpp"
#include "lib/boot.hpp"
#include "lib/deep_link_state.hpp"
#include "screen/window_fit.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

namespace pivra {

inline constexpr std::chrono::seconds kSafetyNetDelay{7};

// Setup's threads, in the order in which it starts them.
enum class SetupThread {
    active_context_watcher,
    pointer_watcher,
    capture_watcher,
    glide_watcher,
    boot_fit,
    safety_net
};

// What setup does to the running program. The program's host is the shell's App; tests record.
class SetupHost {
public:
    virtual ~SetupHost() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void log(std::string_view line) = 0;
    // The deep-link service's links of the launch, as texts; nothing when it has no list.
    virtual std::optional<std::vector<std::string>> launch_deep_links() = 0;
    virtual DeepLinkState& deep_link_state() = 0;
    virtual void emit(std::string_view event, common::Json payload) = 0;
    // Installs the listener of "deep-link://new-url" for the rest of the process.
    virtual void listen_for_deep_links() = 0;
    // The running executable's full path as UTF-8 text; nothing when it cannot be had.
    virtual std::optional<std::string> executable_path() = 0;
    // These start a thread and throw std::system_error when they cannot.
    virtual void start_url_scheme_registration(std::string executable) = 0;
    virtual void start(SetupThread thread) = 0;
    // Throws when the tray cannot be built.
    virtual void build_tray() = 0;
    virtual shell::Window* main_window() = 0;
};

// The eleven steps in their order; marks `boot` first. Throws what the tray build throws, and
// "failed to spawn thread" when a thread cannot be started; either ends start-up.
void run_setup(SetupHost& host, BootInstant& boot);

// The setup hook of the program.
void setup_app(shell::App& app);

// The boot fit: one full fit of the hidden window, its log line, then the guardian.
void fit_window_at_boot(screen::FitContext& fit, const std::function<void()>& spawn_guardian);

// The safety net: 7 s after it starts, shows the window and marks it revealed, unless the page
// has revealed it by then. `show` answers false when there is no window "main".
void reveal_window_fallback(const common::Clock& clock, std::atomic<bool>& revealed, const BootInstant& boot,
                            const std::function<bool()>& show, const std::function<void(std::string_view)>& log);

}  // namespace pivra
