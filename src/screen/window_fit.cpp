#include "screen/window_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pivra::screen {

namespace {

// The window's scale factor as the page is told it; 1.0 when unknown.
double reported_scale(std::optional<double> scale) { return scale ? scale_to_report(*scale) : 1.0; }

platform::WindowRect rect_of(const ScreenMetrics& metrics) {
    return {metrics.physical_x, metrics.physical_y, static_cast<std::int32_t>(metrics.physical_width),
            static_cast<std::int32_t>(metrics.physical_height)};
}

platform::WindowRect at_least_one(platform::WindowRect rect) {
    if (rect.width < 2) rect.width = 1;
    if (rect.height < 2) rect.height = 1;
    return rect;
}

std::int64_t overlap_area(const platform::WindowRect& a, const platform::WindowRect& b) {
    const std::int64_t width = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width) -
                               std::max<std::int64_t>(a.x, b.x);
    const std::int64_t height = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height) -
                                std::max<std::int64_t>(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}

// How far apart two rectangles are (0 when they touch or overlap), squared.
std::int64_t gap_squared(const platform::WindowRect& a, const platform::WindowRect& b) {
    auto gap = [](std::int64_t start_a, std::int64_t end_a, std::int64_t start_b, std::int64_t end_b) {
        return std::max<std::int64_t>({0, start_b - end_a, start_a - end_b});
    };
    const std::int64_t dx = gap(a.x, std::int64_t{a.x} + a.width, b.x, std::int64_t{b.x} + b.width);
    const std::int64_t dy = gap(a.y, std::int64_t{a.y} + a.height, b.y, std::int64_t{b.y} + b.height);
    return dx * dx + dy * dy;
}

std::string drift_text(std::int32_t drift) { return std::to_string(drift) + "px"; }

// Places the window over `rect` on the screen and in the shell's idea of it.
void place(FitContext& fit, platform::WindowHandle handle, const platform::WindowRect& rect) {
    if (handle != 0) fit.geometry.move_resize(handle, rect);
    fit.window.place(rect);
}

// The overlay is no window that a window manager maximizes (it is not managed at all); it is
// given the work area of its monitor instead, which is what a maximized window gets.
void maximize(FitContext& fit, platform::WindowHandle handle) {
    const auto monitors = fit.monitors.monitors();
    std::optional<platform::Monitor> monitor = nearest_monitor(monitors, window_rect(fit.geometry, handle));
    if (!monitor && !monitors.empty()) monitor = monitors.front();
    if (monitor) {
        place(fit, handle, at_least_one(monitor->work_area));
    } else if (auto screen = fit.monitors.screen()) {
        place(fit, handle, at_least_one(*screen));
    }
}

}  // namespace

std::optional<platform::WindowHandle> ShellFitWindow::find() {
    std::optional<platform::WindowHandle> handle;
    on_main_([&](shell::Window* window) {
        if (window) handle = window->native_handle();
    });
    return handle;
}

std::optional<double> ShellFitWindow::scale_factor() {
    std::optional<double> scale;
    on_main_([&](shell::Window* window) {
        if (window) scale = window->scale_factor();
    });
    return scale;
}

bool ShellFitWindow::is_visible() {
    bool visible = false;
    on_main_([&](shell::Window* window) { visible = window && window->is_visible(); });
    return visible;
}

void ShellFitWindow::place(const platform::WindowRect& rect) {
    on_main_([&](shell::Window* window) {
        if (!window) return;
        window->set_position(rect.x, rect.y);
        window->set_size(rect.width, rect.height);
    });
}

std::optional<platform::Monitor> nearest_monitor(const std::vector<platform::Monitor>& monitors,
                                                 const std::optional<platform::WindowRect>& window) {
    if (!window || monitors.empty()) return std::nullopt;
    const platform::Monitor* best = nullptr;
    std::int64_t best_overlap = 0;
    for (const auto& monitor : monitors) {
        const std::int64_t overlap = overlap_area(*window, monitor.rect);
        if (overlap > best_overlap) best = &monitor, best_overlap = overlap;
    }
    if (best) return *best;
    std::int64_t best_gap = std::numeric_limits<std::int64_t>::max();
    for (const auto& monitor : monitors) {
        const std::int64_t gap = gap_squared(*window, monitor.rect);
        if (gap < best_gap) best = &monitor, best_gap = gap;
    }
    return *best;
}

platform::WindowRect fit_target(platform::Monitors& monitors, const std::optional<platform::WindowRect>& window) {
    if (auto monitor = nearest_monitor(monitors.monitors(), window)) return at_least_one(monitor->rect);
    const platform::WindowRect screen = monitors.screen().value_or(platform::WindowRect{});
    return at_least_one({0, 0, screen.width, screen.height});
}

std::int32_t drift_between(const std::optional<platform::WindowRect>& window, const platform::WindowRect& target) {
    if (!window) return kUnmeasuredDrift;
    const std::int64_t drift =
        std::max({std::llabs(std::int64_t{window->x} - target.x), std::llabs(std::int64_t{window->y} - target.y),
                  std::llabs(std::int64_t{window->width} - target.width),
                  std::llabs(std::int64_t{window->height} - target.height)});
    return static_cast<std::int32_t>(std::min<std::int64_t>(drift, kUnmeasuredDrift));
}

std::optional<platform::WindowRect> window_rect(platform::WindowGeometry& geometry, platform::WindowHandle handle) {
    if (handle == 0) return std::nullopt;
    auto rect = geometry.outer_rect(handle);
    if (rect) {
        rect->width = std::max(rect->width, 0);
        rect->height = std::max(rect->height, 0);
    }
    return rect;
}

ScreenMetrics apply_overlay_fit(FitContext& fit, platform::WindowHandle handle) {
    if (handle == 0) {
        // Not on the screen yet: the monitor comes from the list alone.
        const auto monitors = fit.monitors.monitors();
        if (monitors.empty()) {
            if (fit.window.is_visible()) maximize(fit, handle);
            return make_screen_metrics(kDefaultScreenRect, reported_scale(fit.window.scale_factor()));
        }
        auto primary = std::find_if(monitors.begin(), monitors.end(), [](const auto& m) { return m.primary; });
        const platform::Monitor& monitor = primary != monitors.end() ? *primary : monitors.front();
        fit.window.place(monitor.rect);
        return make_screen_metrics(monitor.rect, reported_scale(fit.window.scale_factor()));
    }
    // The overlay has no caption or frame to strip: it is undecorated and unmanaged from the start.
    const platform::WindowRect target = fit_target(fit.monitors, window_rect(fit.geometry, handle));
    place(fit, handle, target);
    return make_screen_metrics(target, reported_scale(fit.window.scale_factor()));
}

void store_fit_result(InteractionState* state, const ScreenMetrics& metrics) {
    if (!state) return;
    state->window_state.set({metrics.scale_factor, static_cast<double>(metrics.physical_x),
                             static_cast<double>(metrics.physical_y), metrics.logical_width, metrics.logical_height,
                             true});
    state->changed.ring();
}

std::variant<ScreenMetrics, std::string> fit_and_cache(FitContext& fit) {
    const auto handle = fit.window.find();
    if (!handle) return std::string(kMainWindowNotFound);
    const ScreenMetrics metrics = apply_overlay_fit(fit, *handle);
    const std::int32_t drift = drift_between(window_rect(fit.geometry, *handle), rect_of(metrics));
    if (drift < kVerifiedBelow) {
        store_fit_result(fit.state, metrics);
        return metrics;
    }
    fit.log(std::string(kWindowFitLog) + "fit_and_cache unverified (drift " + drift_text(drift) + ")");
    return "WINDOW_FIT_UNVERIFIED: drift " + drift_text(drift);
}

FitOutcome fit_main_window(FitContext& fit) {
    std::optional<FitOutcome> last;
    for (std::size_t attempt = 1; attempt <= kFitAttempts; ++attempt) {
        if (attempt > 1) fit.clock.sleep_for(FIT_PAUSES_MS[attempt - 1]);
        const auto handle = fit.window.find();
        if (!handle) continue;
        const ScreenMetrics metrics = apply_overlay_fit(fit, *handle);
        const std::int32_t drift = drift_between(window_rect(fit.geometry, *handle), rect_of(metrics));
        if (drift < kVerifiedBelow) {
            store_fit_result(fit.state, metrics);
            if (attempt > 1)
                fit.log(std::string(kWindowFitLog) + "converged on attempt " + std::to_string(attempt) + " (drift " +
                        drift_text(drift) + ")");
            return {metrics, drift, true};
        }
        fit.log(std::string(kWindowFitLog) + "attempt " + std::to_string(attempt) + " unverified (drift " +
                drift_text(drift) + ")");
        last = FitOutcome{metrics, drift, false};
    }

    fit.log(std::string(kWindowFitLog) + "no convergence after " + std::to_string(kFitAttempts) +
            " attempts \xE2\x80\x94 maximizing as fallback");
    if (const auto handle = fit.window.find()) {
        // A hidden window is left where the attempts put it.
        if (fit.window.is_visible()) maximize(fit, *handle);
        if (const auto rect = window_rect(fit.geometry, *handle)) {
            const ScreenMetrics metrics = make_screen_metrics(*rect, reported_scale(fit.window.scale_factor()));
            store_fit_result(fit.state, metrics);
            return {metrics, last ? last->drift : kUnmeasuredDrift, false};
        }
    }
    if (last) return *last;
    return {make_screen_metrics(kDefaultScreenRect, 1.0), kUnmeasuredDrift, false};
}

void check_window_fit(FitContext& fit) {
    const auto handle = fit.window.find();
    if (!handle) return;
    if (*handle != 0 && fit.geometry.is_iconic(*handle)) return;
    const auto rect = window_rect(fit.geometry, *handle);
    const std::int32_t drift = drift_between(rect, fit_target(fit.monitors, rect));
    if (drift < kVerifiedBelow) return;
    fit.log(std::string(kWindowFitLog) + "guardian detected drift " + std::to_string(printed_drift(drift)) +
            "px \xE2\x80\x94 refitting");
    const FitOutcome outcome = fit_main_window(fit);
    fit.log(std::string(kWindowFitLog) + "guardian refit verified=" + (outcome.verified ? "true" : "false") +
            " drift=" + std::to_string(printed_drift(outcome.drift)) + "px");
}

void guard_window_fit(FitContext& fit, std::stop_token stop) {
    while (!stop.stop_requested()) {
        fit.clock.sleep_for(kGuardianPeriod);
        if (stop.stop_requested()) return;
        check_window_fit(fit);
    }
}

std::int64_t printed_drift(std::int32_t drift) { return drift == kUnmeasuredDrift ? -1 : drift; }

}  // namespace pivra::screen
