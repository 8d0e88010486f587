#pragma once

#include <string>
#include <vector>

namespace pivra {

// Assembles the application and runs it until it ends; answers the process's exit code.
int run(std::vector<std::string> args);

}  // namespace pivra
