#pragma once
// Before the program ends or restarts, the pages get a bounded time to finish what they must not
// lose (a save still waiting for its delay). A page registers such work with its host object; the
// shell calls the page's flush function and waits for its promise.

#include <chrono>
#include <functional>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

inline constexpr std::chrono::milliseconds kPageFlushLimit{1000};

// Asks every page to flush and calls `done` once, on the main thread, when all have answered or
// when `limit` has passed, whichever comes first. Main thread only.
void flush_pages(const std::vector<WebKitWebView*>& views, std::chrono::milliseconds limit, std::function<void()> done);

// Calls `on_signal` on the main thread when the process gets SIGTERM, SIGINT or SIGHUP, instead of
// ending at once. Main thread only, once the main context is the one the loop runs.
void on_exit_signals(std::function<void()> on_signal);

}  // namespace shell
