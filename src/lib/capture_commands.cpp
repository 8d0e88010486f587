#include "lib/capture_commands.hpp"

namespace pivra {

// Commands whose bodies are not built yet read their arguments all the same, so the page already
// gets the real argument failures from them.
const Command kCaptureCommands[] = {
    {"capture_window", Runs::async,
     [](Arguments& a) {
         a.window_handle("hwnd");
         return a.not_available_yet();
     }},
    {"capture_area", Runs::async,
     [](Arguments& a) {
         a.app();
         return a.not_available_yet();
     }},
    {"capture_fullscreen", Runs::async, [](Arguments& a) { return a.not_available_yet(); }},
    {"check_text_field_focus", Runs::sync, [](Arguments& a) { return a.not_available_yet(); }},
    {"grab_selected_text", Runs::async,
     [](Arguments& a) {
         a.app();
         return a.not_available_yet();
     }},
    {"set_magic_capture_shortcut", Runs::sync,
     [](Arguments& a) {
         a.magic_shortcut_state();
         a.texts("keys");
         return a.not_available_yet();
     }},
    {"type_text_at_cursor", Runs::sync,
     [](Arguments& a) {
         a.text("text");
         return a.not_available_yet();
     }},
};

std::span<const Command> capture_commands() { return kCaptureCommands; }

}  // namespace pivra
