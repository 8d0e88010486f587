#include "lib/boot.hpp"

namespace pivra {

BootInstant BOOT_INSTANT;
std::atomic<bool> WINDOW_REVEALED{false};

void BootInstant::mark(SteadyTime at) {
    std::int64_t expected = kUnset;
    ticks_.compare_exchange_strong(expected, at.time_since_epoch().count());
}

std::optional<SteadyTime> BootInstant::get() const {
    const std::int64_t ticks = ticks_.load();
    if (ticks == kUnset) return std::nullopt;
    return SteadyTime(SteadyTime::duration(ticks));
}

void mark_boot_instant() { BOOT_INSTANT.mark(std::chrono::steady_clock::now()); }

std::int64_t elapsed_ms(SteadyTime from, SteadyTime to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace pivra
