#pragma once
// The grant table for the shell's service commands: which "plugin:" commands a window may call.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"

namespace shell {

class GrantTable final : public AccessControl {
public:
    // Every command in `commands` is granted to the windows whose label is in `windows`.
    GrantTable(std::vector<std::string> windows, std::vector<std::string> commands);
    bool admits(std::string_view command, std::string_view window_label) const override;

private:
    std::set<std::string, std::less<>> windows_;
    std::set<std::string, std::less<>> commands_;
};

}  // namespace shell
