#pragma once
// The desktop's top-level windows and their processes, as the product code sees them.
//
// The conventions that the page relies on are kept here, in the OS layer, so every caller sees
// the same facts: a minimized window lies at (-32000, -32000); the desktop (a desktop-type window,
// or no window in front at all) is the process "explorer.exe" with the title "Program Manager".
//
// An implementation belongs to the thread that made it (one display connection per thread); a
// stale or foreign window handle only gives empty facts.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/doorbell.hpp"

namespace platform {

// A top-level client window (on X11 the client's own window id, not the window manager's frame);
// 0 names no window.
using WindowHandle = std::uint64_t;

inline constexpr std::int32_t kMinimizedPosition = -32000;
inline constexpr const char* kDesktopProcessName = "explorer.exe";
inline constexpr const char* kDesktopTitle = "Program Manager";

// Physical screen pixels, window frame included.
struct WindowRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const WindowRect&) const = default;
};

// What the desktop says about one top-level window, read in one go.
struct WindowFacts {
    WindowHandle handle = 0;
    bool visible = false;      // shown or minimized; not withdrawn
    bool cloaked = false;      // on another virtual desktop
    bool tool_window = false;  // panels, docks, menus, utility windows, or kept off the taskbar
    bool owned = false;        // transient for another window
    bool app_window = false;   // owned, yet declared an ordinary application window
    bool minimized = false;
    bool desktop = false;
    std::string title;       // valid UTF-8, at most 511 UTF-16 units
    std::string class_name;  // the class part of the window's class hint
    std::uint32_t pid = 0;   // 0 when unknown
    WindowRect rect;         // all 0 when it cannot be read
};

// The executable image of a process: its full path and its file name.
struct ProcessImage {
    std::string name = "Unknown";
    std::string path;
    bool operator==(const ProcessImage&) const = default;
};

// What a window says about the application that made it, for finding its installed entry.
struct ApplicationHints {
    std::string gtk_application_id;  // _GTK_APPLICATION_ID, "org.example.App"
    std::string kde_desktop_file;    // _KDE_NET_WM_DESKTOP_FILE, an id with or without ".desktop"
    std::string bamf_desktop_file;   // _BAMF_DESKTOP_FILE, the entry's file
    std::string class_instance;      // WM_CLASS, first part
    std::string class_name;          // WM_CLASS, second part
    bool operator==(const ApplicationHints&) const = default;
};

struct OwnProcess {
    std::uint32_t pid = 0;
    std::string executable_name;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Every top-level application window the desktop manages, topmost first.
    virtual std::vector<WindowFacts> client_windows() = 0;

    // The window that has the user's attention; the desktop when no window has it; nothing when
    // the desktop cannot be asked.
    virtual std::optional<WindowFacts> foreground_window() = 0;

    // The executable behind the window's process; "Unknown" and an empty path when unreadable.
    virtual ProcessImage process_image(const WindowFacts& window) = 0;

    virtual OwnProcess own_process() = 0;

    // One window's facts, by its handle; nothing when the handle names no window.
    virtual std::optional<WindowFacts> window(WindowHandle) { return std::nullopt; }

    // What the window says about its application; all empty when it names no window.
    virtual ApplicationHints application_hints(WindowHandle) { return {}; }

    // Sleeps until the desktop reports a change that may alter what foreground_window() says
    // (another active window or client list; the active window's title, state or geometry,
    // through its frame), the doorbell rings or `limit` passes; at once when such a change is
    // already waiting. Answers the doorbell. Returns at once where changes cannot be watched, so
    // a caller that loops over it keeps the pace of its own pauses.
    virtual void wait_for_change(std::chrono::nanoseconds limit, Doorbell& bell) {
        (void)limit;
        bell.answer();
    }
};

// A desktop with no windows, for hosts without one.
class NoWindowSystem final : public WindowSystem {
public:
    std::vector<WindowFacts> client_windows() override { return {}; }
    std::optional<WindowFacts> foreground_window() override { return std::nullopt; }
    ProcessImage process_image(const WindowFacts&) override { return {}; }
    OwnProcess own_process() override { return {}; }
};

// This thread's connection to the desktop, opened on first use and kept for the thread's life.
WindowSystem& window_system_for_this_thread();

}  // namespace platform
