#include "lib/commands.hpp"

namespace pivra {

bool dispatch_command(shell::App&, shell::Request&) { return false; }

}  // namespace pivra
