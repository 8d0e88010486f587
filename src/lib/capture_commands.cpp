#include "lib/capture_commands.hpp"

#include "lib/capture.hpp"
#include "lib/capture_combination.hpp"

namespace pivra {

// Commands whose bodies are not built yet read their arguments all the same, so the page already
// gets the real argument failures from them.
const Command kCaptureCommands[] = {
    // A JPEG data URL of the window, or null; never an error of its own.
    {"capture_window", Runs::async,
     [](Arguments& a) {
         const platform::WindowHandle hwnd = a.window_handle("hwnd");
         Host& app = a.app();
         const auto image = capture_window_image(hwnd, app.screen_capture(), app.window_geometry());
         return success(image ? common::Json(*image) : common::Json(nullptr));
     }},
    // A PNG data URL of the area the user selects (also left on the clipboard), or null. The
    // selection runs on a thread of its own: no worker waits for the user.
    {"capture_area", Runs::async,
     [](Arguments& a, Later later) {
         Host& app = a.app();
         screen::InteractionState& state = a.interaction_state();
         area_capture().start(
             {app.screen_capture(), app.monitors(), app.area_selection(), state.raise_hold, app.png_clipboard(),
              [&app](std::chrono::milliseconds delay, std::function<void()> f) {
                  app.after(delay, [f = std::move(f)](Host&) { f(); });
              }},
             [later](Outcome outcome) { later.answer(outcome); });
     }},
    // {"image", "x", "y", "width", "height"} of the monitor under the pointer.
    {"capture_fullscreen", Runs::async,
     [](Arguments& a) {
         Host& app = a.app();
         return capture_fullscreen(app.pointer(), app.monitors(), app.screen_capture());
     }},
    {"check_text_field_focus", Runs::sync, [](Arguments& a) { return a.not_available_yet(); }},
    {"grab_selected_text", Runs::async,
     [](Arguments& a) {
         a.app();
         return a.not_available_yet();
     }},
    {"set_magic_capture_shortcut", Runs::sync,
     [](Arguments& a) {
         const SharedMagicShortcutState state = a.magic_shortcut_state();
         const std::vector<std::string> keys = a.texts("keys");
         return success(set_magic_capture_shortcut(*state, keys));
     }},
    {"type_text_at_cursor", Runs::sync,
     [](Arguments& a) {
         a.text("text");
         return a.not_available_yet();
     }},
};

std::span<const Command> capture_commands() { return kCaptureCommands; }

}  // namespace pivra
