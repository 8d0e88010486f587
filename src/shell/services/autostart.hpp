#pragma once
// The start-at-log-in service ("autostart"): a desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart) that starts this executable, without arguments, under the
// product's name. enable writes it, disable removes it, is_enabled tells whether it is there and
// the desktop has not switched it off.

#include <filesystem>
#include <optional>
#include <string>

#include "common/failure.hpp"

namespace shell {

class AutostartEntry {
public:
    AutostartEntry(std::filesystem::path folder, std::string name, std::filesystem::path executable);

    // Each answers the reason when it could not do its work.
    common::Failure enable() const;
    common::Failure disable() const;
    bool is_enabled() const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path folder_;
    std::string name_;
    std::filesystem::path executable_;
    std::filesystem::path file_;
};

}  // namespace shell
