#pragma once
// Keeps the overlay from being raised while a window of ours must stay above it: the area
// selection, a file dialog, an editor's dialog. The pointer watcher and bring_pivra_to_top leave
// the overlay where it is while any hold is taken. Holds are counted, so two of them at once
// release in any order.

#include <atomic>
#include <memory>

#include "platform/doorbell.hpp"

namespace pivra::screen {

class RaiseHold {
public:
    RaiseHold() = default;
    // Rings `released` whenever a hold ends, so a watcher that sleeps hears of it.
    explicit RaiseHold(platform::Doorbell& released) : released_(&released) {}

    // Released when the last copy of it goes, from any thread.
    class Guard {
    public:
        Guard() = default;
        bool active() const { return token_ != nullptr; }
        void release() { token_.reset(); }

    private:
        friend class RaiseHold;
        explicit Guard(std::shared_ptr<void> token) : token_(std::move(token)) {}
        std::shared_ptr<void> token_;
    };

    Guard hold() {
        holds_.fetch_add(1);
        return Guard(std::shared_ptr<void>(this, [](void* hold) { static_cast<RaiseHold*>(hold)->release(); }));
    }

    bool held() const { return holds_.load() > 0; }

private:
    void release() {
        holds_.fetch_sub(1);
        if (released_) released_->ring();
    }

    std::atomic<int> holds_{0};
    platform::Doorbell* released_ = nullptr;
};

}  // namespace pivra::screen
