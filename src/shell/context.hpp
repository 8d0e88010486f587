#pragma once
// The application context: everything the build fixes about the program, handed to the shell
// once at start-up and never changed afterwards.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.hpp"

namespace shell {

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    bool transparent = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool shadow = true;
    std::string user_agent;  // empty: the web view's own
    int width = 800;
    int height = 600;
};

struct Config {
    std::string product_name;
    std::string package_name;
    std::string version;
    std::string identifier;  // names the per-user data folder and the single-instance objects
    std::vector<WindowConfig> windows;
    std::vector<std::string> deep_link_schemes;
    std::vector<std::string> updater_endpoints;
    std::string updater_pubkey;
};

// Decides which shell-service commands ("plugin:<service>|<command>") a window's page may call.
class AccessControl {
public:
    virtual ~AccessControl() = default;
    virtual bool admits(std::string_view command, std::string_view window_label) const = 0;
};

struct Context {
    Config config;
    const AssetProvider* assets = nullptr;
    std::shared_ptr<const AccessControl> access;
    std::span<const unsigned char> default_icon_png;  // PNG bytes of the window and tray icon
};

}  // namespace shell
