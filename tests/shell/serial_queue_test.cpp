// The serial queue over a pool of real threads: tasks queued from several threads run one at a time,
// each thread's in the order it queued them, and a task that throws stops nothing.

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shell/serial_queue.hpp"

namespace {

TEST(SerialQueue, RunsOneTaskAtATimeInTheOrderQueued) {
    asio::thread_pool pool(4);
    auto queue = std::make_shared<shell::SerialQueue>(
        [&pool](std::function<void()> task) { asio::post(pool, std::move(task)); });
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::mutex mutex;
    std::map<int, std::vector<int>> seen;  // by queuing thread, in the order the tasks ran
    constexpr int kThreads = 4, kTasks = 500;

    std::vector<std::thread> queuers;
    for (int t = 0; t < kThreads; ++t) {
        queuers.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                queue->push([&, t, i] {
                    if (running.fetch_add(1) != 0) overlapped = true;
                    {
                        std::lock_guard lock(mutex);
                        seen[t].push_back(i);
                    }
                    running.fetch_sub(1);
                    if (i % 50 == 0) throw std::runtime_error("a failed task");
                });
            }
        });
    }
    for (auto& q : queuers) q.join();
    std::promise<void> drained;
    queue->push([&] { drained.set_value(); });
    ASSERT_EQ(drained.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    EXPECT_FALSE(overlapped);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kTasks)) << t;
        for (int i = 0; i < kTasks; ++i) EXPECT_EQ(seen[t][i], i) << t;
    }
    pool.join();
}

}  // namespace
