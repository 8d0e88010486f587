#pragma once
// The user picks an area of the screen: a window of our own over every monitor and over every
// other window shows the frozen screen dimmed, with the dragged rectangle clear. Escape or the
// right button cancels. It takes the pointer and the keyboard while it is shown.

#include <functional>
#include <memory>
#include <string>

#include "common/picture.hpp"
#include "platform/window_system.hpp"

namespace platform {

struct AreaChoice {
    enum class Kind { area, cancelled, failed };
    Kind kind = Kind::cancelled;
    WindowRect area;    // for Kind::area: screen pixels, never empty
    std::string error;  // for Kind::failed
};

class AreaSelection {
public:
    virtual ~AreaSelection() = default;

    // Shows the selection over `screen` (the whole screen's rectangle) with `frozen`, a picture of
    // that rectangle, and returns at once. `done` is called exactly once, from a thread of the
    // selection's own, after the selection window has gone: with the area, a cancel, or the reason
    // it could not be shown (another program holds the pointer or the keyboard).
    virtual void start(std::shared_ptr<const common::Picture> frozen, const WindowRect& screen,
                       std::function<void(AreaChoice)> done) = 0;

    // Ends a selection that is shown as a cancel; nothing when none is.
    virtual void close() = 0;
};

class NoAreaSelection final : public AreaSelection {
public:
    void start(std::shared_ptr<const common::Picture>, const WindowRect&,
               std::function<void(AreaChoice)> done) override {
        done({AreaChoice::Kind::failed, {}, "no display"});
    }
    void close() override {}
};

AreaSelection& area_selection();

}  // namespace platform
