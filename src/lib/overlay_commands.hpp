#pragma once
// The overlay's own commands: reveal, raise, geometry reports, interaction state and pending deep
// links. All run on the main thread. Each body takes exactly what it uses, so tests call it with
// fakes and with values that JSON cannot carry (NaN, infinities).

#include <atomic>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lib/boot.hpp"
#include "lib/command.hpp"
#include "lib/deep_link_state.hpp"
#include "lib/host.hpp"
#include "lib/outcome.hpp"
#include "screen/interaction_state.hpp"
#include "screen/window_fit.hpp"
#include "shell/window.hpp"

namespace pivra {

// The rows of the commands below.
std::span<const Command> overlay_commands();

inline constexpr std::string_view kMainWindowNotFound = screen::kMainWindowNotFound;
inline constexpr std::string_view kRevealLogPrefix = "[boot] window revealed by frontend at ";

// Sets `revealed` first, whether or not the window exists; then shows the window (without
// focusing it) and, when boot is set, logs how long after boot that happened.
Outcome show_main_window(Host& host, std::atomic<bool>& revealed, std::optional<SteadyTime> boot);

Outcome get_screen_metrics(shell::Window* main);

// Keeps the page's report when it agrees with the real window within 2 pixels, otherwise the real
// rectangle; the stored scale factor is the window's own unless that is unusable.
Outcome update_window_state(shell::Window* main, screen::InteractionState& state, double scale_factor, double x,
                            double y, std::optional<double> width, std::optional<double> height);

Outcome update_interaction_zones(screen::InteractionState& state, std::vector<screen::Zone> zones,
                                 screen::InteractionMode mode);

Outcome set_quick_access_click_away(screen::InteractionState& state, bool enabled);

// One verified placement of the window over its monitor (the window fit), stored for the watchers.
Outcome recalibrate_window_bounds(Host& host);

Outcome consume_pending_deep_links(DeepLinkState& state);

// Leaves the window alone until it has been revealed.
Outcome bring_pivra_to_top(shell::Window* main, const std::atomic<bool>& revealed, const screen::RaiseHold& hold);

}  // namespace pivra
