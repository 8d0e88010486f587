#pragma once
// The mouse pointer and the keys held with it, read in one look.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/doorbell.hpp"

namespace platform {

struct PointerState {
    std::int32_t x = 0;  // physical screen pixels
    std::int32_t y = 0;
    bool left_button = false;  // the primary button is down
    bool alt = false;          // either Alt key is held
    bool operator==(const PointerState&) const = default;
};

class Pointer {
public:
    virtual ~Pointer() = default;
    // Nothing when the pointer cannot be read (no display, or on another screen).
    virtual std::optional<PointerState> read() = 0;

    // Returns once either Alt key is held, which may be at once. Meanwhile the thread sleeps
    // until the keyboard's modifiers change: a watcher that waits here costs nothing while the
    // user does not hold Alt. Returns at once when that cannot be watched.
    virtual void wait_until_alt_held() = 0;

    // Sleeps until the pointer moves or a button goes down or up, the doorbell rings or `limit`
    // passes; at once when such a change (or anything else this thread's connection was told)
    // is already waiting. Answers the doorbell. True when a button went down or up, which a
    // caller should look at before a short press is over. Returns at once where that cannot be
    // watched, so a caller that loops over it keeps the pace of its own pauses.
    virtual bool wait_for_motion(std::chrono::nanoseconds limit, Doorbell& bell) {
        (void)limit;
        bell.answer();
        return false;
    }
};

class NoPointer final : public Pointer {
public:
    std::optional<PointerState> read() override { return std::nullopt; }
    void wait_until_alt_held() override {}
};

// This thread's pointer, over its own display connection: one round trip per read.
Pointer& pointer_for_this_thread();

}  // namespace platform
