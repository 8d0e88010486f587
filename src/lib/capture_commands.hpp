#pragma once
// Smart capture: pictures of windows, areas and screens, the selected text of other programs, the
// capture shortcut and typing at the cursor.

#include <span>

#include "lib/command.hpp"

namespace pivra {

std::span<const Command> capture_commands();

}  // namespace pivra
