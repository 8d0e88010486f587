#pragma once
// The program's own commands, called by name from the page.

#include "shell/app.hpp"

namespace pivra {

// Answers true when the name belongs to one of our commands (the request is then answered now or
// later), false when no command has the name.
bool dispatch_command(shell::App& app, shell::Request& request);

}  // namespace pivra
