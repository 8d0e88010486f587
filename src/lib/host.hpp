#pragma once
// What the program's commands need of the running application. In the program it is the shell's
// App; tests put a fake behind it, so no command body needs a display.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "common/json.hpp"
#include "lib/deep_link_state.hpp"
#include "lib/magic_shortcut_state.hpp"
#include "lib/typing.hpp"
#include "platform/apps.hpp"
#include "platform/area_selection.hpp"
#include "platform/file_picker.hpp"
#include "platform/microphones.hpp"
#include "platform/monitors.hpp"
#include "platform/pointer.hpp"
#include "platform/screen_capture.hpp"
#include "platform/text_fields.hpp"
#include "platform/thumbnails.hpp"
#include "platform/window_actions.hpp"
#include "platform/window_geometry.hpp"
#include "platform/window_system.hpp"
#include "screen/interaction_state.hpp"
#include "shell/window.hpp"
#include "voice/voice_state.hpp"

namespace pivra {

class Host {
public:
    virtual ~Host() = default;

    // The overlay window "main", or null when there is none. Main thread only.
    virtual shell::Window* main_window() = 0;

    // Runs task on a worker thread of the asynchronous runtime with a host for that thread. A task
    // that never runs is dropped, which releases what it holds.
    virtual void spawn(std::function<void(Host&)> task) = 0;

    // Runs task on the main thread, with the main thread's host, once `delay` has passed on the
    // clock of now(). A task that never runs (the program ends first) is dropped, which releases
    // what it holds: a Later in it then answers with its guard's error.
    virtual void after(std::chrono::milliseconds delay, std::function<void(Host&)> task) = 0;

    virtual std::chrono::steady_clock::time_point now() = 0;
    // One diagnostic line on standard error.
    virtual void log(std::string_view line) = 0;

    // Hands an address to the desktop's default handler for its scheme, without a shell; the
    // reason when no handler took it.
    virtual common::Failure open_address(const std::string& address) = 0;

    // The installed applications and starting them (any thread), and their pictures (main thread
    // only). A host without a desktop has none and starts nothing.
    virtual platform::AppCatalogue& app_catalogue() {
        static platform::NoAppCatalogue none;
        return none;
    }
    virtual platform::AppLauncher& app_launcher() {
        static platform::NoAppLauncher none;
        return none;
    }
    virtual platform::IconRenderer& icon_renderer() {
        static platform::NoIconRenderer none;
        return none;
    }
    // Shows the open-file dialog for an application, with the window `keep_below` just below it
    // while it is open; `done` runs on the main thread, with the main thread's host, once it
    // closed: the chosen path, or nothing. Main thread only; returns at once.
    virtual void choose_executable(std::uint64_t keep_below,
                                   std::function<void(Host&, std::optional<std::string>)> done) {
        (void)keep_below;
        done(*this, std::nullopt);
    }

    // The desktop as this thread reads it: its monitors and where windows lie (what the window fit
    // measures with), and the other programs' windows. Every desktop command reaches the desktop
    // through these, so tests can fake it. A host without a desktop sees no monitor and no window.
    virtual platform::Monitors& monitors() {
        static platform::NoMonitors none;
        return none;
    }
    virtual platform::WindowGeometry& window_geometry() {
        static platform::NoWindowGeometry none;
        return none;
    }
    virtual platform::WindowSystem& window_system() {
        static platform::NoWindowSystem none;
        return none;
    }

    // Pictures of the screen and of windows, the pointer, the area selection and the live
    // thumbnails, as this thread reaches them; none without a display.
    virtual platform::ScreenCapture& screen_capture() {
        static platform::NoScreenCapture none;
        return none;
    }
    virtual platform::Pointer& pointer() {
        static platform::NoPointer none;
        return none;
    }
    virtual platform::AreaSelection& area_selection() {
        static platform::NoAreaSelection none;
        return none;
    }
    virtual platform::Thumbnails& thumbnails() {
        static platform::NoThumbnails none;
        return none;
    }
    // Puts PNG bytes on the clipboard as image/png; callable from any thread, at any later time.
    virtual std::function<void(std::string png)> png_clipboard() {
        return [](std::string) {};
    }
    // The machine's microphones. Shared: a recorder thread may outlive the command that asked.
    virtual std::shared_ptr<platform::Microphones> microphones() {
        static const auto none = std::make_shared<platform::NoMicrophones>();
        return none;
    }

    // Bringing other programs' windows to the front and closing them, as this thread reaches them.
    virtual platform::WindowActions& window_actions() {
        static platform::NoWindowActions none;
        return none;
    }
    // Typing at the cursor and copying the selection of the application in front.
    virtual TypingQueue& typing() {
        static NoTyping none;
        return none;
    }
    // Looks for the element that has the keyboard focus in the window; `done` may be called on
    // any thread, or never when the accessibility service does not answer.
    virtual void find_focused_element(const platform::WindowFacts&,
                                      std::function<void(std::optional<platform::FocusedElement>)> done) {
        done(std::nullopt);
    }

    // The payload of the last "active-context-update" the watcher sent; null before the first, and
    // in a host without a watcher.
    virtual common::Json last_active_context() { return nullptr; }

    // The managed states, registered once at start-up. Each throws when its state is not managed.
    virtual screen::InteractionState& interaction_state() = 0;
    virtual DeepLinkState& deep_link_state() = 0;
    virtual SharedMagicShortcutState magic_shortcut_state() = 0;
    virtual voice::VoiceState& voice_state() = 0;
};

}  // namespace pivra
