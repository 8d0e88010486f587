#pragma once
// Before the program ends or restarts, the pages get a bounded time to finish what they must not
// lose (a save still waiting for its delay). A page registers such work with its host object; the
// shell calls the page's flush function and waits for its promise, which answers a text when work
// of the user's could not be saved (a full disk): then an end the user asked for is held back once.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

inline constexpr std::chrono::milliseconds kPageFlushLimit{1000};

// Asks every page to flush and calls `done` once, on the main thread, when all have answered or
// when `limit` has passed, whichever comes first, with what the pages said is still unsaved (empty
// when nothing is, or when a page did not answer in time). Main thread only.
void flush_pages(const std::vector<WebKitWebView*>& views, std::chrono::milliseconds limit,
                 std::function<void(std::string unsaved)> done);

// Whether an end the user asked for (Quit, closing the window, a restart) goes ahead after the
// pages flushed: not while they report unsaved work, once; an end asked for within kAgainWithin
// of a held one goes ahead whatever they report, so the user who was told can always quit. A held
// end long ago does not count: the user may have seen the work saved since.
class QuitGate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kAgainWithin{10};

    bool allows(const std::string& unsaved, Clock::time_point now) {
        const bool again = held_ && now - held_at_ <= kAgainWithin;
        if (unsaved.empty() || again) {
            held_ = false;
            return true;
        }
        held_ = true;
        held_at_ = now;
        return false;
    }

private:
    bool held_ = false;
    Clock::time_point held_at_{};
};

// Calls `on_signal` on the main thread when the process gets SIGTERM, SIGINT or SIGHUP, instead of
// ending at once. Main thread only, once the main context is the one the loop runs.
void on_exit_signals(std::function<void()> on_signal);

}  // namespace shell
