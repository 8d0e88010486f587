#pragma once
// The tray icon: the user's way to end the program, and one way to bring the overlay forward.

#include <functional>
#include <string_view>

#include "shell/app.hpp"
#include "shell/tray.hpp"
#include "shell/window.hpp"

namespace pivra {

// Where the desktop draws the icon through a StatusNotifier host, a left click opens the menu and
// never reaches the program, so the menu itself offers what the left click does elsewhere, first;
// the host's middle click chooses that entry too.
inline constexpr std::string_view kShowItem = "show";
inline constexpr std::string_view kQuitItem = "quit";

// Builds the icon with its menu "Show <product name>" and "Quit". Throws when the icon, the menu or
// the tray entry cannot be made, the context's default window icon missing among them; setup fails
// with it.
void build_tray(shell::App& app);

// "show" brings the overlay forward once it has been revealed, "quit" ends the application with
// exit code 0; any other id does nothing.
void on_tray_menu_event(shell::App& app, const std::string& item_id);
void answer_tray_menu_event(std::string_view item_id, shell::Window* main, const std::function<void(int)>& exit);

// A left-button click, its press and its release alike, brings the overlay forward once it has
// been revealed. Every other event does nothing.
void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);
void answer_tray_icon_event(shell::Window* main, const shell::TrayIconEvent& event);

}  // namespace pivra
