#include "lib/context.hpp"

#include <stdexcept>

#include "assets/embedded_assets.hpp"
#include "pivra/app_config.hpp"
#include "pivra/permissions.hpp"
#include "shell/access.hpp"

namespace pivra {

namespace {

template <class Array>
std::vector<std::string> to_strings(const Array& values) {
    return {values.begin(), values.end()};
}

}  // namespace

shell::Context generate_context() {
    namespace cfg = pivra::config;
    shell::Context context;
    shell::Config& config = context.config;
    config.product_name = cfg::product_name;
    config.package_name = cfg::package_name;
    config.version = cfg::version;
    config.identifier = cfg::identifier;
    config.deep_link_schemes = to_strings(cfg::deep_link_schemes);
    config.updater_endpoints = to_strings(cfg::updater_endpoints);
    config.updater_pubkey = cfg::updater_pubkey;

    const auto& w = cfg::main_window;
    shell::WindowConfig window;
    window.label = w.label;
    window.url = w.url;
    window.title = w.title;
    window.width = w.width;
    window.height = w.height;
    window.transparent = w.transparent;
    window.visible = w.visible;
    window.decorations = w.decorations;
    window.always_on_top = w.always_on_top;
    window.skip_taskbar = w.skip_taskbar;
    window.shadow = w.shadow;
    window.user_agent = w.user_agent;
    config.windows.push_back(std::move(window));

    context.assets = &embedded_assets();
    context.access = std::make_shared<shell::GrantTable>(shell::GrantTable::from_json(cfg::permissions_json));
    context.default_icon_png = default_icon_png();
    if (context.default_icon_png.empty()) throw std::runtime_error("the default window icon is missing");
    return context;
}

}  // namespace pivra
