#pragma once
// The dashboard glide: a horizontal swipe of the mouse while Alt is held, announced as
// "dashboard_glide_triggered" with "left" or "right". It is recognised whatever the overlay shows.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "common/clock.hpp"
#include "platform/pointer.hpp"

namespace pivra::screen {

inline constexpr std::string_view kGlideEvent = "dashboard_glide_triggered";
inline constexpr std::chrono::milliseconds kGlidePeriod{30};
// The rest after a recognised swipe, before the usual pause.
inline constexpr std::chrono::seconds kGlideRest{1};
// More than 180 pixels of horizontal travel from where Alt was first seen held.
inline constexpr std::int64_t kGlideDistance = 181;

class GlideGesture {
public:
    // One look at the pointer: the direction of a completed swipe, else nothing. A pointer that
    // cannot be read changes nothing.
    std::optional<std::string_view> step(const std::optional<platform::PointerState>& pointer);
    bool armed() const { return armed_; }

private:
    bool armed_ = false;
    std::int32_t start_x_ = 0;
};

// The first look at once, then one every 30 ms (and 1 s more after a swipe), until stop is
// requested (the program's watcher never stops). While no gesture has begun it first waits for
// Alt to be held: a look without Alt would only disarm what is not armed.
void watch_glide_gesture_loop(platform::Pointer& pointer, const common::Clock& clock,
                              const std::function<void(std::string_view direction)>& send, std::stop_token stop = {});

}  // namespace pivra::screen
