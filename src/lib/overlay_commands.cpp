#include "lib/overlay_commands.hpp"

#include <cmath>
#include <string>

namespace pivra {

namespace {

// Agreement tolerance between the page's report and the real window, in pixels.
constexpr double kAgreementPixels = 2.0;

// The window's outer rectangle in physical pixels; absent until the window exists on the screen.
// The overlay is undecorated, so its outer and client rectangles are the same.
std::optional<shell::Rect> window_rect(const shell::Window& window) {
    if (window.native_handle() == 0) return std::nullopt;
    return window.inner_rect();
}

double window_scale(const shell::Window& window) { return screen::scale_to_report(window.scale_factor()); }

// False for any NaN involved, as every comparison with NaN is.
bool within(double a, double b) { return std::abs(a - b) <= kAgreementPixels; }

}  // namespace

Outcome show_main_window(Host& host, std::atomic<bool>& revealed, std::optional<SteadyTime> boot) {
    revealed.exchange(true);
    shell::Window* main = host.main_window();
    if (!main) return success();
    main->show();
    if (boot) host.log(std::string(kRevealLogPrefix) + std::to_string(elapsed_ms(*boot, host.now())) + "ms");
    return success();
}

Outcome get_screen_metrics(shell::Window* main) {
    if (!main) return failure(std::string(kMainWindowNotFound));
    const double scale = window_scale(*main);
    const auto rect = window_rect(*main);
    return success(screen::to_json(rect
                                       ? screen::make_screen_metrics(rect->x, rect->y, rect->width, rect->height, scale)
                                       : screen::make_screen_metrics(screen::kDefaultScreenRect, scale)));
}

Outcome update_window_state(shell::Window* main, screen::InteractionState& state, double scale_factor, double x,
                            double y, std::optional<double> width, std::optional<double> height) {
    const double page_scale = screen::scale_to_compute(scale_factor);
    bool agrees = false;
    double real_scale = 1.0;
    std::optional<shell::Rect> fallback;
    if (main) {
        if (auto rect = window_rect(*main)) {
            agrees = within(x, rect->x) && within(y, rect->y) && within(width.value_or(0), rect->width / page_scale) &&
                     within(height.value_or(0), rect->height / page_scale);
        }
        real_scale = window_scale(*main);
        // Read again: the window may have moved while we compared.
        fallback = window_rect(*main);
    }

    state.window_state.with([&](screen::WindowState& stored) {
        stored.scale_factor = screen::usable_scale(real_scale) ? real_scale : page_scale;
        if (agrees) {
            if (std::isfinite(x)) stored.x = x;
            if (std::isfinite(y)) stored.y = y;
            if (width && std::isfinite(*width) && *width > 0) stored.width = *width;
            if (height && std::isfinite(*height) && *height > 0) stored.height = *height;
        } else if (fallback) {
            stored.x = fallback->x;
            stored.y = fallback->y;
            stored.width = fallback->width / stored.scale_factor;
            stored.height = fallback->height / stored.scale_factor;
        }
        stored.valid = true;
    });
    state.changed.ring();
    return success();
}

Outcome update_interaction_zones(screen::InteractionState& state, std::vector<screen::Zone> zones,
                                 screen::InteractionMode mode) {
    // Two locks, one after the other: a reader may briefly see the new zones with the old mode.
    state.zones.set(std::move(zones));
    state.mode.set(mode);
    state.changed.ring();
    return success();
}

Outcome set_quick_access_click_away(screen::InteractionState& state, bool enabled) {
    state.quick_access_click_away.set(enabled);
    state.changed.ring();
    return success();
}

Outcome recalibrate_window_bounds(Host& host) {
    // Runs on the main thread, where the shell's window calls run directly.
    screen::ShellFitWindow window(
        [&host](const std::function<void(shell::Window*)>& call) { call(host.main_window()); });
    static const common::SystemClock clock;  // one placement: nothing is slept
    screen::FitContext fit{window,
                           host.monitors(),
                           host.window_geometry(),
                           &host.interaction_state(),
                           clock,
                           [&host](std::string_view line) { host.log(line); }};
    auto result = screen::fit_and_cache(fit);
    if (auto* metrics = std::get_if<screen::ScreenMetrics>(&result)) return success(screen::to_json(*metrics));
    return failure(std::get<std::string>(std::move(result)));
}

Outcome consume_pending_deep_links(DeepLinkState& state) {
    common::Json links = common::Json::array();
    for (std::string& link : state.pending.take()) links.push_back(std::move(link));
    return success(std::move(links));
}

Outcome bring_pivra_to_top(shell::Window* main, const std::atomic<bool>& revealed, const screen::RaiseHold& hold) {
    // A window of ours that must stay above the overlay (the area selection, a dialog) keeps it.
    if (!main || !revealed.load() || hold.held()) return success();
    main->set_always_on_top(true);
    main->set_focus();
    if (main->native_handle() != 0) {
        // Shown and raised to the top of the stacking order, then made the active window again.
        main->show();
        main->set_focus();
    }
    return success();
}

const Command kOverlayCommands[] = {
    {"show_main_window", Runs::sync,
     [](Arguments& a) { return show_main_window(a.app(), WINDOW_REVEALED, BOOT_INSTANT.get()); }},
    {"get_screen_metrics", Runs::sync, [](Arguments& a) { return get_screen_metrics(a.app().main_window()); }},
    {"update_window_state", Runs::sync,
     [](Arguments& a) {
         Host& app = a.app();
         screen::InteractionState& state = a.interaction_state();
         const double scale_factor = a.number("scaleFactor");
         const double x = a.number("x");
         const double y = a.number("y");
         const auto width = a.optional_number("width");
         const auto height = a.optional_number("height");
         return update_window_state(app.main_window(), state, scale_factor, x, y, width, height);
     }},
    {"update_interaction_zones", Runs::sync,
     [](Arguments& a) {
         screen::InteractionState& state = a.interaction_state();
         auto zones = a.zones("zones");
         const auto mode = a.mode("mode");
         return update_interaction_zones(state, std::move(zones), mode);
     }},
    {"set_quick_access_click_away", Runs::sync,
     [](Arguments& a) {
         screen::InteractionState& state = a.interaction_state();
         const bool enabled = a.boolean("enabled");
         return set_quick_access_click_away(state, enabled);
     }},
    {"recalibrate_window_bounds", Runs::sync, [](Arguments& a) { return recalibrate_window_bounds(a.app()); }},
    {"consume_pending_deep_links", Runs::sync,
     [](Arguments& a) { return consume_pending_deep_links(a.deep_link_state()); }},
    {"bring_pivra_to_top", Runs::sync,
     [](Arguments& a) {
         return bring_pivra_to_top(a.app().main_window(), WINDOW_REVEALED, a.interaction_state().raise_hold);
     }},
};

std::span<const Command> overlay_commands() { return kOverlayCommands; }

}  // namespace pivra
