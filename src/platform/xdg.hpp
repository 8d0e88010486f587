#pragma once
// The user's base folders by the XDG conventions: the variable when it holds an absolute path,
// otherwise its default under the user's home.

#include <filesystem>
#include <optional>
#include <string>

#include "common/failure.hpp"

namespace platform {

// Creates the folder with mode 0700, or checks the one that is there: a real folder (not a link),
// owned by us and closed to everybody else. Answers why it cannot be used.
common::Failure ensure_private_folder(const std::filesystem::path& folder);

// $HOME when it is an absolute path, else the home the user database names. Failing both, a
// folder of the user's own in the temporary directory, "home-<uid>", made or checked as by
// ensure_private_folder: a folder there that anybody else could have made or entered is never
// used, and std::runtime_error says why.
std::filesystem::path user_home();

std::filesystem::path user_config_home();  // $XDG_CONFIG_HOME, ~/.config
std::filesystem::path user_data_home();    // $XDG_DATA_HOME, ~/.local/share
std::filesystem::path user_cache_home();   // $XDG_CACHE_HOME, ~/.cache
std::filesystem::path user_state_home();   // $XDG_STATE_HOME, ~/.local/state

}  // namespace platform
