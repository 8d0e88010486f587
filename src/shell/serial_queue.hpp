#pragma once
// Tasks that run one after another, in the order they were queued, off the thread that queues
// them: a service whose calls must not overtake each other (a write and the read after it) without
// holding the main thread. Only one task runs at a time, on a worker that `spawn` gives while there
// is work; nothing runs when the queue is empty.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace shell {

class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    using Spawn = std::function<void(std::function<void()>)>;

    explicit SerialQueue(Spawn spawn) : spawn_(std::move(spawn)) {}

    // A task that throws ends itself only; the tasks after it still run.
    void push(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            if (running_) return;
            running_ = true;
        }
        spawn_([self = shared_from_this()] { self->drain(); });
    }

private:
    void drain() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) {
                    running_ = false;
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            try {
                task();
            } catch (...) {
            }
        }
    }

    Spawn spawn_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
};

}  // namespace shell
