#pragma once
// The icon in the desktop's notification area, with its context menu.
//
// Where a StatusNotifier host runs (most desktops), the icon is a StatusNotifierItem and its menu
// travels over D-Bus; the host draws both and opens the menu on its own. Elsewhere it is an XEmbed
// status icon, which reports every button press and release. A StatusNotifier host reports no
// left clicks at all, only the middle click ("secondary activate"), which chooses a menu item.

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace shell {

class App;

struct TrayMenuItem {
    std::string id;
    std::string text;
};

struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    enum class Button { left, right, middle };
    enum class State { down, up };
    Kind kind = Kind::click;
    Button button = Button::left;
    State state = State::down;
};

struct TrayOptions {
    std::string id;  // names the icon towards the desktop
    std::span<const unsigned char> icon_png;
    std::vector<TrayMenuItem> menu;  // opens on the right button's release
    // The id of the menu item that a StatusNotifier host's middle click chooses; empty: the middle
    // click is reported to on_icon instead.
    std::string secondary_item;
    std::function<void(App&, const std::string& item_id)> on_menu;
    std::function<void(App&, const TrayIconEvent&)> on_icon;
};

// Builds the icon and keeps it until the process ends. Main thread, after the display is open.
// Throws std::runtime_error when the icon, the menu or the tray entry cannot be made.
void create_tray(App& app, TrayOptions options);

}  // namespace shell
