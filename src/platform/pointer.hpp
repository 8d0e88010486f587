#pragma once
// The mouse pointer and the keys held with it, read in one look.

#include <cstdint>
#include <optional>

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
};

class NoPointer final : public Pointer {
public:
    std::optional<PointerState> read() override { return std::nullopt; }
    void wait_until_alt_held() override {}
};

// This thread's pointer, over its own display connection: one round trip per read.
Pointer& pointer_for_this_thread();

}  // namespace platform
