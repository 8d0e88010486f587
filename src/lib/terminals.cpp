#include "lib/terminals.hpp"

#include <algorithm>
#include <array>

#include "common/text.hpp"

namespace pivra {

namespace {

constexpr std::array<std::string_view, 34> kTerminalClasses = {
    "xterm",
    "uxterm",
    "urxvt",
    "rxvt",
    "gnome-terminal",
    "gnome-terminal-server",
    "konsole",
    "xfce4-terminal",
    "terminator",
    "tilix",
    "com.gexperts.tilix",
    "alacritty",
    "kitty",
    "st",
    "st-256color",
    "lxterminal",
    "mate-terminal",
    "qterminal",
    "sakura",
    "terminology",
    "wezterm",
    "org.wezfurlong.wezterm",
    "foot",
    "footclient",
    "guake",
    "tilda",
    "yakuake",
    "cool-retro-term",
    "eterm",
    "deepin-terminal",
    "x-terminal-emulator",
    "org.gnome.console",
    "kgx",
    "ptyxis",
};

}  // namespace

bool is_terminal_class(std::string_view class_name) {
    const std::string lower = common::ascii_lower(class_name);
    return std::find(kTerminalClasses.begin(), kTerminalClasses.end(), lower) != kTerminalClasses.end();
}

bool is_terminal_window(const platform::WindowFacts& window) {
    return !window.desktop && is_terminal_class(window.class_name);
}

}  // namespace pivra
