#include "lib/desktop_commands.hpp"

#include <algorithm>
#include <cctype>

#include "lib/capture.hpp"
#include "lib/overlay_commands.hpp"
#include "lib/window_commands.hpp"
#include "shell/services/opener.hpp"
#include "windows_taskbar/open_windows.hpp"
#include "windows_taskbar/thumbnails.hpp"
#include "windows_taskbar/transition_data.hpp"

namespace pivra {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool is_external_address(std::string_view address) {
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7f) return false;
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme(address.substr(0, colon));
    if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string_view rest = address.substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        if (!rest.starts_with("//") || rest.size() == 2) return false;
        const char first = rest[2];
        return first != '/' && first != '?' && first != '#' && first != '\\';
    }
    if (scheme == "mailto" || scheme == "tel") return !rest.empty();
    return false;
}

common::Failure open_external_url(std::string_view url, const AddressOpener& open) {
    const std::string_view address = trim(url);
    if (address.empty()) return std::nullopt;
    if (address.size() > shell::kMaxAddressLength) return std::string(shell::kAddressTooLong);
    if (!is_external_address(address)) return std::string(shell::kAddressNotAllowed);
    return open(std::string(address));
}

// Commands whose bodies are not built yet read their arguments all the same, so the page already
// gets the real argument failures from them.
const Command kDesktopCommands[] = {
    {"get_open_windows", Runs::sync,
     [](Arguments& a) { return success(windows_taskbar::get_open_windows(a.app().window_system())); }},
    // The last "active-context-update" sent, for a page that starts listening after it; null
    // before the first.
    {"get_active_context", Runs::sync, [](Arguments& a) { return success(a.app().last_active_context()); }},
    {"open_external_url", Runs::sync,
     [](Arguments& a) {
         const std::string url = a.text("url");
         Host& app = a.app();
         const auto error = open_external_url(url, [&app](const std::string& to) { return app.open_address(to); });
         return error ? failure(*error) : success();
     }},
    {"close_window", Runs::sync,
     [](Arguments& a) {
         const std::uint32_t pid = a.process_id("pid");
         return close_window(a.app().window_system(), a.app().window_actions(), pid);
     }},
    {"close_window_by_handle", Runs::sync,
     [](Arguments& a) {
         const platform::WindowHandle hwnd = a.window_handle("hwnd");
         return close_window_by_handle(a.app().window_actions(), hwnd);
     }},
    {"focus_window", Runs::sync,
     [](Arguments& a) {
         const std::uint32_t pid = a.process_id("pid");
         return focus_window(a.app().window_system(), a.app().window_actions(), pid);
     }},
    {"focus_window_by_handle", Runs::sync,
     [](Arguments& a) {
         const platform::WindowHandle hwnd = a.window_handle("hwnd");
         return focus_window_by_handle(a.app().window_system(), a.app().window_actions(), hwnd);
     }},
    {"get_cursor_position", Runs::sync, [](Arguments& a) { return get_cursor_position(a.app().pointer()); }},
    {"register_dwm_thumbnail", Runs::sync,
     [](Arguments& a) {
         const platform::WindowHandle source = a.window_handle("srcHwnd");
         const platform::WindowHandle destination = a.window_handle("dstHwnd");
         return windows_taskbar::register_dwm_thumbnail(a.app().thumbnails(), source, destination);
     }},
    {"unregister_dwm_thumbnail", Runs::sync,
     [](Arguments& a) {
         const platform::WindowHandle source = a.window_handle("srcHwnd");
         return windows_taskbar::unregister_dwm_thumbnail(a.app().thumbnails(), source);
     }},
    // The overlay's scale factor is read on the main thread, which owns the window; the picture is
    // taken on a worker.
    {"get_window_transition_data", Runs::async,
     [](Arguments& a, Later later) {
         Host& app = a.app();
         const platform::WindowHandle hwnd = a.window_handle("hwnd");
         app.after(std::chrono::milliseconds(0), [later, hwnd](Host& main_thread) {
             shell::Window* main = main_thread.main_window();
             const double scale = main ? main->scale_factor() : 1.0;
             main_thread.spawn([later, hwnd, scale](Host& worker) {
                 later.resolve(windows_taskbar::window_transition_data(
                     hwnd, scale, worker.window_geometry(), [&worker](platform::WindowHandle window) {
                         return capture_window_image(window, worker.screen_capture(), worker.window_geometry());
                     }));
             });
         });
     }},
};

std::span<const Command> desktop_commands() { return kDesktopCommands; }

}  // namespace pivra
