#include "lib/dispatcher.hpp"

#include <exception>
#include <string>
#include <unordered_map>

#include "lib/arguments.hpp"
#include "lib/boot.hpp"
#include "lib/desktop_commands.hpp"
#include "lib/overlay_commands.hpp"
#include "windows_taskbar/open_windows.hpp"

namespace pivra {

namespace {

// Synchronous commands run to their end on the main thread, holding up its event loop while they
// run; asynchronous ones run as tasks of the runtime and answer when they end.
enum class Runs { sync, async };

struct Command {
    std::string_view name;
    Runs runs;
    // Reads the arguments in order (the first that cannot be read throws) and runs the body.
    Outcome (*body)(Arguments&);
};

// Every command of the program. Commands whose bodies are not built yet read their arguments all
// the same, so the page already gets the real argument failures from them.
const Command kCommands[] = {
    // The overlay.
    {"show_main_window", Runs::sync,
     [](Arguments& a) { return show_main_window(a.app(), WINDOW_REVEALED, BOOT_INSTANT.get()); }},
    {"get_screen_metrics", Runs::sync, [](Arguments& a) { return get_screen_metrics(a.app().main_window()); }},
    {"update_window_state", Runs::sync,
     [](Arguments& a) {
         Host& app = a.app();
         screen::InteractionState& state = a.interaction_state();
         const double scale_factor = a.number("scaleFactor");
         const double x = a.number("x");
         const double y = a.number("y");
         const auto width = a.optional_number("width");
         const auto height = a.optional_number("height");
         return update_window_state(app.main_window(), state, scale_factor, x, y, width, height);
     }},
    {"update_interaction_zones", Runs::sync,
     [](Arguments& a) {
         screen::InteractionState& state = a.interaction_state();
         auto zones = a.zones("zones");
         const auto mode = a.mode("mode");
         return update_interaction_zones(state, std::move(zones), mode);
     }},
    {"set_quick_access_click_away", Runs::sync,
     [](Arguments& a) {
         screen::InteractionState& state = a.interaction_state();
         const bool enabled = a.boolean("enabled");
         return set_quick_access_click_away(state, enabled);
     }},
    {"recalibrate_window_bounds", Runs::sync,
     [](Arguments& a) { return recalibrate_window_bounds(a.app()); }},
    {"consume_pending_deep_links", Runs::sync,
     [](Arguments& a) { return consume_pending_deep_links(a.deep_link_state()); }},
    {"bring_pivra_to_top", Runs::sync,
     [](Arguments& a) { return bring_pivra_to_top(a.app().main_window(), WINDOW_REVEALED); }},

    // Desktop and audio commands whose bodies belong to the dispatcher's own subsystem.
    {"get_open_windows", Runs::sync, [](Arguments&) { return success(windows_taskbar::get_open_windows()); }},
    {"get_start_apps", Runs::sync, [](Arguments& a) { return a.not_available_yet(); }},
    {"get_uwp_icon", Runs::sync,
     [](Arguments& a) {
         a.text("aumid");
         return a.not_available_yet();
     }},
    {"diagnose_app_entry", Runs::sync,
     [](Arguments& a) {
         a.window_handle("hwnd");
         return a.not_available_yet();
     }},
    {"open_external_url", Runs::sync,
     [](Arguments& a) {
         const std::string url = a.text("url");
         Host& app = a.app();
         const auto error = open_external_url(url, [&app](const std::string& to) { return app.open_address(to); });
         return error ? failure(*error) : success();
     }},
    {"get_audio_devices", Runs::sync, [](Arguments& a) { return a.not_available_yet(); }},
    {"get_voice_snapshot_since", Runs::sync,
     [](Arguments& a) {
         a.voice_state();
         a.unsigned64("offset");
         return a.not_available_yet();
     }},

    // Desktop context.
    {"close_window", Runs::sync,
     [](Arguments& a) {
         a.process_id("pid");
         return a.not_available_yet();
     }},
    {"close_window_by_handle", Runs::sync,
     [](Arguments& a) {
         a.window_handle("hwnd");
         return a.not_available_yet();
     }},
    {"focus_window", Runs::sync,
     [](Arguments& a) {
         a.process_id("pid");
         return a.not_available_yet();
     }},
    {"focus_window_by_handle", Runs::sync,
     [](Arguments& a) {
         a.window_handle("hwnd");
         return a.not_available_yet();
     }},
    {"get_cursor_position", Runs::sync, [](Arguments& a) { return a.not_available_yet(); }},
    {"register_dwm_thumbnail", Runs::sync,
     [](Arguments& a) {
         a.window_handle("srcHwnd");
         a.window_handle("dstHwnd");
         return a.not_available_yet();
     }},
    {"unregister_dwm_thumbnail", Runs::sync,
     [](Arguments& a) {
         a.window_handle("srcHwnd");
         return a.not_available_yet();
     }},
    {"launch_application", Runs::sync,
     [](Arguments& a) {
         a.text("process");
         a.optional_text("path");
         a.optional_text("aumid");
         return a.not_available_yet();
     }},
    {"open_file_location", Runs::sync,
     [](Arguments& a) {
         a.text("path");
         return a.not_available_yet();
     }},
    {"detect_hardware_capability", Runs::sync, [](Arguments& a) { return a.not_available_yet(); }},
    {"get_process_icon", Runs::async,
     [](Arguments& a) {
         a.text("path");
         return a.not_available_yet();
     }},
    {"select_executable_file", Runs::async,
     [](Arguments& a) {
         a.app();
         return a.not_available_yet();
     }},
    {"get_window_transition_data", Runs::async,
     [](Arguments& a) {
         a.app();
         a.window_handle("hwnd");
         return a.not_available_yet();
     }},

    // Smart capture.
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

    // Voice dictation.
    {"get_voice_recording_health", Runs::sync,
     [](Arguments& a) {
         a.voice_state();
         return a.not_available_yet();
     }},
    {"get_voice_next_segment", Runs::sync,
     [](Arguments& a) {
         a.voice_state();
         a.unsigned64("offset");
         a.boolean("flush");
         return a.not_available_yet();
     }},
    {"start_voice_recording", Runs::async,
     [](Arguments& a) {
         a.app();
         a.voice_state();
         a.optional_text("deviceName");
         return a.not_available_yet();
     }},
    {"stop_voice_recording", Runs::async,
     [](Arguments& a) {
         a.voice_state();
         return a.not_available_yet();
     }},
    {"pause_voice_recording", Runs::async,
     [](Arguments& a) {
         a.voice_state();
         return a.not_available_yet();
     }},
    {"resume_voice_recording", Runs::async,
     [](Arguments& a) {
         a.voice_state();
         return a.not_available_yet();
     }},
    {"cancel_voice_recording", Runs::async,
     [](Arguments& a) {
         a.voice_state();
         return a.not_available_yet();
     }},
};

const Command* find_command(std::string_view name) {
    static const auto index = [] {
        std::unordered_map<std::string_view, const Command*> map;
        for (const Command& command : kCommands) map.emplace(command.name, &command);
        return map;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// Reads the arguments, runs the body and answers; nothing it does escapes as an exception.
void run(const Command& command, Host& host, shell::Request& request) {
    Outcome outcome;
    try {
        Arguments arguments(command.name, request.payload, host);
        outcome = command.body(arguments);
    } catch (const ArgumentError& e) {
        outcome = failure(e.what());
    } catch (const std::exception& e) {
        outcome = failure(std::string(command.name) + " failed: " + e.what());
    } catch (...) {
        outcome = failure(std::string(command.name) + " failed");
    }
    if (request.reply) shell::answer(request, outcome);
}

}  // namespace

bool dispatch(Host& host, shell::Request& request) {
    const Command* command = find_command(request.command);
    if (!command) return false;
    if (command->runs == Runs::sync) {
        run(*command, host, request);
        return true;
    }
    // The task owns the request: if it never runs, dropping it answers the reply with an error.
    host.spawn([command, request = std::move(request)](Host& worker) mutable { run(*command, worker, request); });
    return true;
}

std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names;
    for (const Command& command : kCommands) names.push_back(command.name);
    return names;
}

}  // namespace pivra
