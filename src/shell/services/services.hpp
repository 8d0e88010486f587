#pragma once
// The shell's services that the program registers, in src/lib/run.cpp, each reached by the page
// as "plugin:" + name + "|" + command once the grant table admits the call.

#include <memory>
#include <string>

#include "common/json.hpp"
#include "shell/app.hpp"

namespace shell {

std::unique_ptr<Service> make_clipboard_service();        // "clipboard-manager"
std::unique_ptr<Service> make_autostart_service();        // "autostart"
std::unique_ptr<Service> make_opener_service();           // "shell"
std::unique_ptr<Service> make_file_service();             // "fs"
std::unique_ptr<Service> make_process_service();          // "process"
std::unique_ptr<Service> make_global_shortcut_service();  // "global-shortcut"

// What a service command answers: its JSON result, or its error text.
struct Outcome {
    bool ok = true;
    Json value;
};
inline Outcome success(Json value = nullptr) { return {true, std::move(value)}; }
inline Outcome failure(std::string text) { return {false, Json(std::move(text))}; }
inline void answer(Request& request, const Outcome& outcome) {
    if (outcome.ok)
        request.reply->resolve(outcome.value);
    else
        request.reply->reject(outcome.value);
}

// The call's named arguments; an empty object when it sent none.
inline const Json& arguments(const Request& request) {
    static const Json empty = Json::object();
    const Json* json = std::get_if<Json>(&request.payload);
    return json && json->is_object() ? *json : empty;
}

// The shell's argument error: "invalid args `key` for command `command`: " + what was wrong.
inline Outcome invalid_argument(std::string_view key, std::string_view command, std::string_view problem) {
    return failure("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
                   std::string(problem));
}

}  // namespace shell
