#pragma once
// The shell's own services that every application has: events, windows and application queries.

#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace shell {

std::vector<std::unique_ptr<Service>> make_builtin_services();

// Records that the page of a window listens to (or stopped listening to) an event.
void page_listen(App& app, const std::string& event, bool add);

// Event names travel into page script; only these characters are allowed.
bool is_valid_event_name(std::string_view name);

}  // namespace shell
