#pragma once
// The global-shortcut service ("global-shortcut"): register, unregister and is_registered
// system-wide key combinations for the page.
//
// How the page hears them: every key transition of a registered shortcut is sent as the event
// "global-shortcut://event" with the payload {shortcut, state}: `shortcut` is the text the page
// registered, `state` is "Pressed" or "Released". The page listens to that event (the same
// listen as for any other native event) and calls
//   "plugin:global-shortcut|register"      {shortcuts: [text, ...]}
//   "plugin:global-shortcut|unregister"    {shortcuts: [text, ...]}
//   "plugin:global-shortcut|is_registered" {shortcut: text}  -> true or false
// A `handler` argument of register is accepted and not used: the event above is the channel.
// register is all or nothing: when one shortcut of the list cannot be registered (not a usable
// shortcut, or held by another application), none of the list stays registered and the call
// fails with the reason. Registering a shortcut that is registered already changes nothing.

#include <optional>
#include <string_view>

#include "platform/global_keys.hpp"

namespace shell {

inline constexpr std::string_view kShortcutEvent = "global-shortcut://event";

// A shortcut text ("CommandOrControl+Shift+K", "Alt+H"): modifiers (CommandOrControl, Control,
// Ctrl, Alt, Option, Shift, Meta, Super, Command, Cmd, in any case) and exactly one key, joined
// by "+". Nothing when the text is not of that form.
std::optional<platform::KeyCombination> parse_shortcut(std::string_view text);

}  // namespace shell
