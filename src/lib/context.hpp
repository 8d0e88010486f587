#pragma once
// Builds the application context from what the build compiled in: the configuration, the grant
// table, the web interface's files and the window icon.

#include "shell/context.hpp"

namespace pivra {

// Throws when the context cannot be made (for example without the default window icon).
shell::Context generate_context();

}  // namespace pivra
