#pragma once

#include "shell/ipc.hpp"

namespace pivra {

// What a command answers: its JSON result, or its error text.
using shell::failure;
using shell::Outcome;
using shell::success;

}  // namespace pivra
