#include "screen/interaction_state.hpp"

#include <algorithm>

namespace pivra::screen {

std::optional<InteractionMode> interaction_mode_named(std::string_view name) {
    if (name == "ghost") return InteractionMode::ghost;
    if (name == "floating") return InteractionMode::floating;
    if (name == "dashboard") return InteractionMode::dashboard;
    return std::nullopt;
}

ScreenMetrics make_screen_metrics(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                  double scale) {
    ScreenMetrics metrics;
    metrics.physical_x = x;
    metrics.physical_y = y;
    metrics.physical_width = static_cast<std::uint32_t>(std::max(width, 0));
    metrics.physical_height = static_cast<std::uint32_t>(std::max(height, 0));
    metrics.scale_factor = scale;
    metrics.logical_width = metrics.physical_width / scale;
    metrics.logical_height = metrics.physical_height / scale;
    return metrics;
}

common::Json to_json(const ScreenMetrics& metrics) {
    return {
        {"physical_x", metrics.physical_x},         {"physical_y", metrics.physical_y},
        {"physical_width", metrics.physical_width}, {"physical_height", metrics.physical_height},
        {"scale_factor", metrics.scale_factor},     {"logical_width", metrics.logical_width},
        {"logical_height", metrics.logical_height},
    };
}

}  // namespace pivra::screen
