#include "windows_taskbar/transition_data.hpp"

namespace windows_taskbar {

common::Json logical_rect(const platform::WindowRect& rect, double scale) {
    // Doubles throughout, so even whole numbers print as 200.0; JSON has no Infinity or NaN, and
    // the writer prints those as null.
    return common::Json::array({static_cast<double>(rect.x) / scale, static_cast<double>(rect.y) / scale,
                                static_cast<double>(rect.width) / scale, static_cast<double>(rect.height) / scale});
}

common::Json window_transition_data(platform::WindowHandle window, double scale, platform::WindowGeometry& geometry,
                                    const std::function<std::optional<std::string>(platform::WindowHandle)>& picture) {
    bool minimized = false;
    platform::WindowRect rect, restore;
    if (window != 0) {
        minimized = geometry.is_iconic(window);
        if (const auto outer = geometry.outer_rect(window)) {
            // X keeps no size from before a window was maximised: a window returns to where it
            // lies now, a minimized one to where it lay. Minimized, it is reported far off screen.
            restore = *outer;
            rect = *outer;
            if (minimized) rect.x = rect.y = platform::kMinimizedPosition;
        }
    }
    common::Json answer = common::Json::object();
    std::optional<std::string> image;
    if (window != 0) image = picture(window);
    answer["image"] = image ? common::Json(*image) : common::Json(nullptr);
    answer["rect"] = logical_rect(rect, scale);
    answer["restore_rect"] = logical_rect(restore, scale);
    answer["minimized"] = minimized;
    return answer;
}

}  // namespace windows_taskbar
