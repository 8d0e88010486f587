#pragma once
// Process-wide boot facts: when setup began, and whether the overlay has been shown yet.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace pivra {

using SteadyTime = std::chrono::steady_clock::time_point;

// An instant that is set once: the first mark wins and later marks change nothing.
class BootInstant {
public:
    void mark(SteadyTime at);
    std::optional<SteadyTime> get() const;

private:
    static constexpr std::int64_t kUnset = std::numeric_limits<std::int64_t>::min();
    std::atomic<std::int64_t> ticks_{kUnset};
};

// The start of setup. Unset until setup marks it; the reveal log line is written only once it is
// set.
extern BootInstant BOOT_INSTANT;

// False until the page or the boot safety net reveals the overlay; never reset. Until then the
// tray, a second start, bring_pivra_to_top and the pointer watcher leave the window alone.
extern std::atomic<bool> WINDOW_REVEALED;

// Marks BOOT_INSTANT with the current time; setup calls it first.
void mark_boot_instant();

// Whole milliseconds from `from` to `to`, truncated.
std::int64_t elapsed_ms(SteadyTime from, SteadyTime to);

}  // namespace pivra
