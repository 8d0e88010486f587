#include "screen/interaction_state.hpp"

namespace pivra::screen {

std::optional<InteractionMode> interaction_mode_named(std::string_view name) {
    if (name == "ghost") return InteractionMode::ghost;
    if (name == "floating") return InteractionMode::floating;
    if (name == "dashboard") return InteractionMode::dashboard;
    return std::nullopt;
}

common::Json to_json(const ScreenMetrics& metrics) {
    return {
        {"physical_x", metrics.physical_x},
        {"physical_y", metrics.physical_y},
        {"physical_width", metrics.physical_width},
        {"physical_height", metrics.physical_height},
        {"scale_factor", metrics.scale_factor},
        {"logical_width", metrics.logical_width},
        {"logical_height", metrics.logical_height},
    };
}

}  // namespace pivra::screen
