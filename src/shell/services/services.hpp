#pragma once
// The shell's services that the program registers, in src/lib/run.cpp, each reached by the page
// as "plugin:" + name + "|" + command once the grant table admits the call.

#include <memory>
#include <string>

#include "common/json.hpp"
#include "shell/app.hpp"
#include "shell/arguments.hpp"

namespace shell {

std::unique_ptr<Service> make_clipboard_service();        // "clipboard-manager"
std::unique_ptr<Service> make_autostart_service();        // "autostart"
std::unique_ptr<Service> make_opener_service();           // "shell"
std::unique_ptr<Service> make_file_service();             // "fs"
std::unique_ptr<Service> make_process_service();          // "process"
std::unique_ptr<Service> make_global_shortcut_service();  // "global-shortcut"

}  // namespace shell
