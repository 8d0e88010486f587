#pragma once
// The web view's downloads: every one the page starts is saved into the user's download folder
// without a dialog. Internal to the shell.

#include <functional>
#include <string>

#include "common/json.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell {

// `emit` sends "download://finished" {suggested_name, file_name} or "download://failed"
// {suggested_name, error}; it is called on the main thread.
void save_downloads(WebKitWebContext* web_context, std::function<void(std::string, common::Json)> emit);

}  // namespace shell
