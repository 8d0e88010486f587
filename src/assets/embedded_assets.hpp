#pragma once
// The web interface's files and the default window icon, compiled into the executable.
// The tables behind these functions are generated from the web build by pivra_add_assets()
// (cmake/PivraAssets.cmake); each asset library brings its own definitions.

#include <span>

#include "shell/assets.hpp"

namespace pivra {

// Every file of the web build, keyed by "/" + its path. Lookups need no start-up work; every
// get() decompresses the stored copy again and keeps nothing.
const shell::AssetProvider& embedded_assets();

// The PNG the windows and the tray show as the application's icon.
std::span<const unsigned char> default_icon_png();

}  // namespace pivra
