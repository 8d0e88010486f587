#include "screen/glide_gesture.hpp"

namespace pivra::screen {

std::optional<std::string_view> GlideGesture::step(const std::optional<platform::PointerState>& pointer) {
    if (!pointer) return std::nullopt;
    if (!pointer->alt) {
        armed_ = false;
        return std::nullopt;
    }
    if (!armed_) {
        armed_ = true;
        start_x_ = pointer->x;
        return std::nullopt;
    }
    // Only the distance from the start counts, however the cursor went in between.
    const std::int64_t dx = std::int64_t{pointer->x} - start_x_;
    if (dx > -kGlideDistance && dx < kGlideDistance) return std::nullopt;
    armed_ = false;
    return dx > 0 ? std::string_view("right") : std::string_view("left");
}

void watch_glide_gesture_loop(platform::Pointer& pointer, const common::Clock& clock,
                              const std::function<void(std::string_view direction)>& send, std::stop_token stop) {
    GlideGesture gesture;
    while (!stop.stop_requested()) {
        if (!gesture.armed()) pointer.wait_until_alt_held();
        if (auto direction = gesture.step(pointer.read())) {
            send(*direction);
            clock.sleep_for(kGlideRest);
        }
        clock.sleep_for(kGlidePeriod);
    }
}

}  // namespace pivra::screen
