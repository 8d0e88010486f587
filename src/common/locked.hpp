#pragma once
// A value behind a lock of its own. Every access takes the lock for the copy in or out only, so a
// caller never holds it across slow work and never needs a second lock while holding this one
// (with one exception, below).

#include <mutex>
#include <utility>

namespace common {

template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

    // Takes the value out and leaves a default-made one in its place.
    T take() {
        std::lock_guard lock(mutex_);
        return std::exchange(value_, T{});
    }

    // Runs f with the value under the lock; f must not take another lock. The one exception is the
// speech segmenter (voice/segmentation.cpp): it holds the recording's samples while it takes the
// noise floor and, inside that, the floor's offset. Nothing takes these three in another order.
    template <class F>
    decltype(auto) with(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace common
