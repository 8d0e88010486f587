#pragma once
// What the page needs to animate from a window: its picture, where it lies and where it returns
// to, in the overlay's logical pixels, and whether it is minimized.

#include <functional>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "platform/window_geometry.hpp"

namespace windows_taskbar {

// [x, y, width, height] divided by the scale, as numbers that always print with a decimal point
// (200.0); a quotient that is not finite prints as null.
common::Json logical_rect(const platform::WindowRect& rect, double scale);

// {"image", "rect", "restore_rect", "minimized"} of the window; the handle 0 gives no picture and
// zero rectangles. A rectangle that cannot be read is zeros. `picture` takes the window's picture.
common::Json window_transition_data(platform::WindowHandle window, double scale, platform::WindowGeometry& geometry,
                                    const std::function<std::optional<std::string>(platform::WindowHandle)>& picture);

}  // namespace windows_taskbar
