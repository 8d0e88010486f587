#include "shell/access.hpp"

namespace shell {

GrantTable::GrantTable(std::vector<std::string> windows, std::vector<std::string> commands)
    : windows_(windows.begin(), windows.end()), commands_(commands.begin(), commands.end()) {}

bool GrantTable::admits(std::string_view command, std::string_view window_label) const {
    return windows_.contains(window_label) && commands_.contains(command);
}

}  // namespace shell
