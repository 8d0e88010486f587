#pragma once
// The user's base folders by the XDG conventions: the variable when it holds an absolute path,
// otherwise its default under $HOME.

#include <filesystem>

namespace platform {

std::filesystem::path user_config_home();  // $XDG_CONFIG_HOME, ~/.config
std::filesystem::path user_data_home();    // $XDG_DATA_HOME, ~/.local/share
std::filesystem::path user_cache_home();   // $XDG_CACHE_HOME, ~/.cache
std::filesystem::path user_state_home();   // $XDG_STATE_HOME, ~/.local/state

}  // namespace platform
