#include "lib/tray.hpp"

#include "lib/deep_links.hpp"
#include "screen/window_fit.hpp"

namespace pivra {

void build_tray(shell::App& app) {
    shell::TrayOptions options;
    options.id = app.context().config.identifier;
    options.icon_png = app.context().default_icon_png;
    options.menu = {{std::string(kShowItem), "Show " + std::string(app.context().config.product_name)},
                    {std::string(kQuitItem), "Quit"}};
    options.secondary_item = std::string(kShowItem);
    options.on_menu = [](shell::App& app, const std::string& id) { on_tray_menu_event(app, id); };
    options.on_icon = [](shell::App& app, const shell::TrayIconEvent& event) { on_tray_icon_event(app, event); };
    shell::create_tray(app, std::move(options));
}

void answer_tray_menu_event(std::string_view item_id, shell::Window* main, const std::function<void(int)>& exit) {
    if (item_id == kQuitItem)
        exit(0);
    else if (item_id == kShowItem)
        bring_forward_if_revealed(main);
}

void on_tray_menu_event(shell::App& app, const std::string& item_id) {
    answer_tray_menu_event(item_id, app.window(screen::kMainWindow), [&app](int code) { app.quit(code); });
}

void answer_tray_icon_event(shell::Window* main, const shell::TrayIconEvent& event) {
    using Event = shell::TrayIconEvent;
    if (event.kind != Event::Kind::click || event.button != Event::Button::left) return;
    bring_forward_if_revealed(main);
}

void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
    answer_tray_icon_event(app.window(screen::kMainWindow), event);
}

}  // namespace pivra
