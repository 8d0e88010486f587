#pragma once
// The overlay's threads in the running program: the pointer watcher, the glide watcher and the
// window fit with its guardian, each on its own display connection.

#include <atomic>

#include "screen/window_fit.hpp"
#include "shell/app.hpp"

namespace pivra::screen {

// The window fit as a thread of the program runs it: the shell's window through the event loop
// (this thread waits for each call), this thread's own view of the desktop, the managed
// InteractionState, the system clock and standard error.
class AppFit {
public:
    explicit AppFit(shell::App& app);
    FitContext& context() { return context_; }

private:
    ShellFitWindow window_;
    common::SystemClock clock_;
    FitContext context_;
};

// Each starts its thread and returns; they throw std::system_error when the thread cannot start.
// The pointer watcher leaves the window alone until `revealed` turns true.
void start_pointer_watcher(shell::App& app, const std::atomic<bool>& revealed);
void start_glide_watcher(shell::App& app);

// Starts the guardian thread; a failure to start is logged and the program goes on without it.
void spawn_fit_guardian(shell::App& app);

}  // namespace pivra::screen
