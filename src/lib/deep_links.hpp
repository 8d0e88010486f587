#pragma once
// Deep links and second starts: the listener of "deep-link://new-url", the callback of the
// single-instance service, and the per-user registration of the URL scheme.
//
// Deep links carry sign-in tokens: nothing here writes a URL or an argument list to a log.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "lib/deep_link_state.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

namespace pivra {

inline constexpr std::string_view kDeepLinkEvent = "pivra-deeplink";
inline constexpr std::string_view kSecondInstanceEvent = "single-instance";

using Announce = std::function<void(common::Json)>;

// Listener of "deep-link://new-url". The payload is an array of URL texts, or a JSON text holding
// one. Every element must parse as an absolute URL, or the whole event is ignored. The URLs, in
// their serialised form, are appended to `pending` and announced as "pivra-deeplink".
void on_deep_link_urls(shell::App& app, const common::Json& payload);
void accept_deep_link_urls(DeepLinkState& state, const common::Json& payload, const Announce& announce);

// Callback of the single-instance service, on the main thread: brings the overlay forward once it
// has been revealed, and announces the second start's argument list as "single-instance". The
// working directory is not used.
void on_second_instance(shell::App& app, std::vector<std::string> args, std::string cwd);
void answer_second_instance(shell::Window* main, const std::vector<std::string>& args, const Announce& announce);

// Show, unminimize and focus, in this order, but only after the reveal; nothing without a window.
void bring_forward_if_revealed(shell::Window* main);

// Makes `executable` the user's handler of the program's URL schemes. Runs on a thread of its own
// at every start, so the scheme always opens the executable that ran last. A failure leaves the
// earlier registration in place and is not reported.
void register_url_scheme(const std::string& executable);

}  // namespace pivra
