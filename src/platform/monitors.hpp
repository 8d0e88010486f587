#pragma once
// The desktop's monitors, as the overlay's window fit sees them.

#include <optional>
#include <vector>

#include "platform/window_system.hpp"

namespace platform {

struct Monitor {
    WindowRect rect;       // physical screen pixels
    WindowRect work_area;  // the part that the desktop's panels leave free; the rect when none
    bool primary = false;
    bool operator==(const Monitor&) const = default;
};

class Monitors {
public:
    virtual ~Monitors() = default;

    // Every active monitor; empty when the desktop cannot be asked.
    virtual std::vector<Monitor> monitors() = 0;

    // The size of the whole screen at (0, 0): what is left when no monitor can be read.
    virtual std::optional<WindowRect> screen() = 0;
};

// For a program that sees no desktop at all.
class NoMonitors final : public Monitors {
public:
    std::vector<Monitor> monitors() override { return {}; }
    std::optional<WindowRect> screen() override { return std::nullopt; }
};

// This thread's view of the monitors, over its own display connection.
Monitors& monitors_for_this_thread();

}  // namespace platform
