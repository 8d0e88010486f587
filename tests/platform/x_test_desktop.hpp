#pragma once
// The test's side of the X display: a client of our own with chosen windows, and what a pager
// would do to the desktop (activate a window, read the stacking order and frames).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_system.hpp"

namespace xtest {

bool display_available();

// Runs the x_test_client helper with one argument per window; see that program for the fields.
class TestClient {
public:
    explicit TestClient(const std::vector<std::string>& window_specs);
    // Any other helper that prints its window ids and "ready", and ends when its input closes.
    TestClient(const std::string& program, const std::vector<std::string>& args);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    pid_t pid() const { return pid_; }
    const std::vector<std::uint64_t>& windows() const { return windows_; }
    static std::string executable_path();

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::vector<std::uint64_t> windows_;
};

class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Asks the window manager to activate the window, as a pager does, and waits until it has (as
    // long as a loaded machine may need).
    bool activate(std::uint64_t window, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    std::uint64_t active_window();
    std::vector<std::uint64_t> stacking_topmost_first();
    std::uint32_t number_of_desktops();
    // Changes a window's title as its program would, and waits until the server has done it.
    void set_title(std::uint64_t window, const std::string& title);
    // The rectangle of the window manager's frame around the client window.
    platform::WindowRect frame_rect(std::uint64_t window);

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace xtest
