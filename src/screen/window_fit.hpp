#pragma once
// The overlay window fit: the window "main" must cover the monitor it stands on, pixel for pixel.
// A fit places it, reads back where it really is, and retries with growing pauses until the two
// agree; a guardian checks every 5 s that it stays there. Every verified geometry goes into the
// `window_state` of InteractionState, from which the watchers turn screen points into page points.
//
// All geometry is in physical screen pixels unless a name says logical.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "common/clock.hpp"
#include "platform/monitors.hpp"
#include "platform/window_geometry.hpp"
#include "screen/interaction_state.hpp"
#include "shell/window.hpp"

namespace pivra::screen {

// The drift of a window whose rectangle could not be read.
inline constexpr std::int32_t kUnmeasuredDrift = 2147483647;
// A fit is verified when the window is off by less than this, on every side.
inline constexpr std::int32_t kVerifiedBelow = 3;
inline constexpr std::size_t kFitAttempts = 8;
// The pause before each attempt; the first is not slept.
inline constexpr std::array<std::chrono::milliseconds, kFitAttempts> FIT_PAUSES_MS = {
    std::chrono::milliseconds(0),    std::chrono::milliseconds(150),  std::chrono::milliseconds(300),
    std::chrono::milliseconds(600),  std::chrono::milliseconds(1000), std::chrono::milliseconds(1500),
    std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)};
inline constexpr std::chrono::seconds kGuardianPeriod{5};
inline constexpr const char* kGuardianThreadName = "window-fit-guardian";

inline constexpr std::string_view kMainWindowNotFound = "Main window not found";
// The overlay window's label (config/app.json).
inline constexpr std::string_view kMainWindow = "main";
// What every log line of the window fit begins with.
inline constexpr std::string_view kWindowFitLog = "[window_fit] ";

struct FitOutcome {
    ScreenMetrics metrics;
    std::int32_t drift = kUnmeasuredDrift;
    bool verified = false;
};

// The window "main" as the fit reaches it through the shell's window service. The program's
// implementation runs each call on the main thread (and waits for it when called elsewhere).
class FitWindow {
public:
    virtual ~FitWindow() = default;
    // The native handle of the window "main" (0 while it has none); nothing without the window.
    virtual std::optional<platform::WindowHandle> find() = 0;
    // Nothing when the shell cannot report it.
    virtual std::optional<double> scale_factor() = 0;
    virtual bool is_visible() = 0;
    // Tells the shell where the window now is (its position, then its size), so that its own idea
    // of the window agrees with the screen's and it does not move the window back later.
    virtual void place(const platform::WindowRect& rect) = 0;
};

// The shell's window service for the fit: `on_main` runs the call with the window "main" (null
// when there is none) on the main thread and returns when it has run.
class ShellFitWindow final : public FitWindow {
public:
    using OnMain = std::function<void(const std::function<void(shell::Window*)>&)>;
    explicit ShellFitWindow(OnMain on_main) : on_main_(std::move(on_main)) {}

    std::optional<platform::WindowHandle> find() override;
    std::optional<double> scale_factor() override;
    bool is_visible() override;
    void place(const platform::WindowRect& rect) override;

private:
    OnMain on_main_;
};

// What one fit works with.
struct FitContext {
    FitWindow& window;
    platform::Monitors& monitors;
    platform::WindowGeometry& geometry;
    InteractionState* state;  // null when the program does not manage it
    const common::Clock& clock;
    std::function<void(std::string_view)> log;
};

// The monitor that a window stands on: the one it overlaps most, else the nearest one; nothing
// without a rectangle or without monitors.
std::optional<platform::Monitor> nearest_monitor(const std::vector<platform::Monitor>& monitors,
                                                 const std::optional<platform::WindowRect>& window);

// The rectangle the window must cover: its monitor, else the whole screen at (0, 0). Sides below 2
// become 1.
platform::WindowRect fit_target(platform::Monitors& monitors, const std::optional<platform::WindowRect>& window);

// The largest of the four differences; unmeasured without a rectangle.
std::int32_t drift_between(const std::optional<platform::WindowRect>& window, const platform::WindowRect& target);

// One placement step on the window with the given handle; never fails.
ScreenMetrics apply_overlay_fit(FitContext& fit, platform::WindowHandle handle);

// The window's rectangle with its frame; nothing without a handle or when it cannot be read.
std::optional<platform::WindowRect> window_rect(platform::WindowGeometry& geometry, platform::WindowHandle handle);

void store_fit_result(InteractionState* state, const ScreenMetrics& metrics);

// One verified placement: the metrics, or the error text.
std::variant<ScreenMetrics, std::string> fit_and_cache(FitContext& fit);

// Up to eight verified attempts, then the fall-back.
FitOutcome fit_main_window(FitContext& fit);

// One check of the guardian: refits when the window drifted by 3 pixels or more.
void check_window_fit(FitContext& fit);

// The guardian: a check every 5 s, the first 5 s after it starts, until stop is requested (the
// program's guardian never is).
void guard_window_fit(FitContext& fit, std::stop_token stop = {});

// Prints a drift for the guardian's and the boot fit's lines, which write an unmeasured one as -1.
std::int64_t printed_drift(std::int32_t drift);

}  // namespace pivra::screen
