#pragma once

#include "shell/app.hpp"

namespace pivra {

// Runs once on the main thread after the window "main" has been created, hidden.
void setup_app(shell::App& app);

}  // namespace pivra
