#pragma once
// Plain diagnostic lines on standard error, written whole so lines from threads never interleave.

#include <string_view>

namespace common {

void log_line(std::string_view line);

}  // namespace common
