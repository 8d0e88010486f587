#pragma once
// What the screen shows below the overlay window where the overlay paints over it.
//
// Without a compositing manager the X server keeps no picture of what a window covers: the screen
// holds the overlay's own pixels there, so a picture of the screen would show the overlay's notes,
// its dimmed backdrop or black. The overlay's painter therefore keeps here, for each part of the
// screen it starts to paint over, what the screen showed there just before (taken while the part
// was still uncovered), and pictures of the screen put it back. A covered part keeps what was
// below it when it was covered; a change below it since then shows once the overlay uncovers it.
//
// The painter writes from the main thread; pictures of the screen read from any thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "common/picture.hpp"
#include "platform/window_system.hpp"

namespace shell {

class ScreenBelow {
public:
    using Rect = platform::WindowRect;  // screen pixels

    // The overlay window and the part of the screen it lies on. A change of place forgets what was
    // kept: the overlay covers nothing until the next cover().
    void set_window(std::uint64_t handle, const Rect& area);
    std::uint64_t window() const;

    // Keeps the pixels of `parts` (screen rectangles; what lies outside `fresh_at` or the window's
    // area is left) from `fresh`, a picture of the screen at `fresh_at`.
    void keep(const common::Picture& fresh, const Rect& fresh_at, const std::vector<Rect>& parts);
    // The overlay paints over exactly `covered` from now on.
    void cover(std::vector<Rect> covered);
    // The overlay paints over nothing that a picture of the screen would show: a compositing
    // manager blends it with what lies below, or it is hidden.
    void clear();
    bool covers_anything() const;

    // Puts back, in `picture` (the screen at `at`), what lies below the overlay where it covers it.
    void fill_in(common::Picture& picture, const Rect& at) const;
    // What is kept of the screen at `at`; black where nothing is.
    common::Picture kept(const Rect& at) const;
    // Calls `use` with all that is kept and the place it is of, as long as the call lasts.
    void with_kept(const std::function<void(const common::Picture&, const Rect&)>& use) const;

private:
    mutable std::mutex mutex_;
    std::uint64_t window_ = 0;
    Rect area_;
    common::Picture pixels_;  // the window's area
    std::vector<Rect> covered_;
};

}  // namespace shell
