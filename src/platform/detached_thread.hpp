#pragma once
// Threads that run on their own until the process ends.

#include <functional>
#include <string_view>

namespace platform {

// Starts `body` on a detached thread named `name`, cut to the 15 bytes that Linux allows. A
// failure that escapes the body ends that thread only. Throws std::system_error when no thread can
// be made.
void start_detached_thread(std::string_view name, std::function<void()> body);

}  // namespace platform
