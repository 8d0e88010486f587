#include "lib/capture_commands.hpp"

#include "lib/capture.hpp"
#include "lib/capture_combination.hpp"
#include "lib/terminals.hpp"
#include "lib/typing.hpp"

namespace pivra {

namespace {

using namespace std::chrono_literals;

// Idle, the accessibility service answers within tens of ms. Loaded, a busy program takes hundreds
// of ms for each of the look-up's half a dozen calls, and a shorter wait answered "no field" for a
// focused text view, sending a dictation into a note instead of the window. Whoever asks waits for a
// result anyway (a dictation's text, a menu); only a program that never answers costs the whole 2 s.
constexpr auto kTextFieldPatience = 2000ms;

// A window can be without a focused element for a moment while the keyboard is elsewhere in
// passing: a global shortcut's key grab (the dictation's own) takes the focus from the window in
// front until the key is let go, and its toolkit then reports no focused element at all. Such a
// window is asked again, this often and this far apart, before the answer is "no field"; a focused
// element that takes no text answers at once.
constexpr int kFocusAsks = 5;
constexpr auto kFocusAskInterval = 100ms;

// Asks for the focused element of `front`, again while none is found and asks are left; answers
// `later` with the first element found, or false after the last ask.
void ask_focused_element(Host& app, const platform::WindowFacts& front, const Later& later, int asks_left) {
    const bool last = asks_left <= 1;
    app.find_focused_element(front, [later, last](std::optional<platform::FocusedElement> element) {
        if (element || last) later.resolve(takes_text(element));
    });
    if (last) return;
    app.after(kFocusAskInterval, [front, later, asks_left](Host& host) {
        if (!later.answered()) ask_focused_element(host, front, later, asks_left - 1);
    });
}

}  // namespace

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
    // Whether the focused element of the window in front takes text; false when the accessibility
    // service is silent for longer than the page should wait.
    {"check_text_field_focus", Runs::sync,
     [](Arguments& a, Later later) {
         Host& app = a.app();
         const auto front = app.window_system().foreground_window();
         // What is typed into a terminal runs as a command: a terminal is no text field.
         if (!front || is_terminal_window(*front)) {
             later.resolve(false);
             return;
         }
         app.after(kTextFieldPatience, [later](Host&) { later.resolve(false); });
         ask_focused_element(app, *front, later, kFocusAsks);
     }},
    // The selection of the application in front, trimmed. The copy waits for the application on
    // the input thread, so no worker is held.
    {"grab_selected_text", Runs::async,
     [](Arguments& a, Later later) { a.app().typing().grab([later](std::string text) { later.resolve(text); }); }},
    {"set_magic_capture_shortcut", Runs::sync,
     [](Arguments& a) {
         const SharedMagicShortcutState state = a.magic_shortcut_state();
         const std::vector<std::string> keys = a.texts("keys");
         return success(set_magic_capture_shortcut(*state, keys));
     }},
    // Null once the text was sent; texts are typed one at a time, in the order they came.
    {"type_text_at_cursor", Runs::sync,
     [](Arguments& a, Later later) {
         std::string text = a.text("text");
         a.app().typing().type(std::move(text), [later](Outcome outcome) { later.answer(outcome); });
     }},
};

std::span<const Command> capture_commands() { return kCaptureCommands; }

}  // namespace pivra
