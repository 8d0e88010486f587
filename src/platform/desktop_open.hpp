#pragma once
// Opening an address with the desktop's default handler for its scheme (the web browser, the mail
// program). The address goes to the handler as one argument; no shell ever sees it.

#include <optional>
#include <string>

#include "common/failure.hpp"

namespace platform {

// Answers the reason when no handler took the address.
common::Failure open_with_default_handler(const std::string& address);

}  // namespace platform
