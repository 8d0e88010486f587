#pragma once
// The running program as a process.

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The file of the running executable, as an absolute path.
std::filesystem::path executable_path();

// Replaces this process with a new run of the same executable, with `args` as its argument
// list (args[0] first). Comes back only when that failed, with the reason.
std::string restart_process(const std::vector<std::string>& args);

}  // namespace platform
