#include "lib/deep_links.hpp"

#include "lib/boot.hpp"
#include "pivra/app_config.hpp"
#include "platform/url.hpp"
#include "platform/url_scheme.hpp"
#include "screen/window_fit.hpp"

namespace pivra {

namespace {

// The URLs of a "deep-link://new-url" payload in serialised form, or nothing when any part of it
// is not what the event carries.
std::optional<std::vector<std::string>> read_urls(const common::Json& payload) {
    const common::Json list =
        payload.is_string() ? common::Json::parse(payload.get_ref<const std::string&>(), nullptr, false) : payload;
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> urls;
    for (const common::Json& element : list) {
        if (!element.is_string()) return std::nullopt;
        auto url = platform::parse_url(element.get_ref<const std::string&>());
        if (!url) return std::nullopt;
        urls.push_back(std::move(url->text));
    }
    return urls;
}

}  // namespace

void accept_deep_link_urls(DeepLinkState& state, const common::Json& payload, const Announce& announce) {
    auto urls = read_urls(payload);
    if (!urls || urls->empty()) return;
    state.pending.with(
        [&](std::vector<std::string>& pending) { pending.insert(pending.end(), urls->begin(), urls->end()); });
    announce(common::Json(*urls));
}

void on_deep_link_urls(shell::App& app, const common::Json& payload) {
    accept_deep_link_urls(app.state<DeepLinkState>(), payload,
                          [&app](common::Json urls) { app.emit(std::string(kDeepLinkEvent), std::move(urls)); });
}

void bring_forward_if_revealed(shell::Window* main) {
    if (!main || !WINDOW_REVEALED.load()) return;
    main->show();
    main->unminimize();
    main->set_focus();
}

void answer_second_instance(shell::Window* main, const std::vector<std::string>& args, const Announce& announce) {
    if (!main) return;
    bring_forward_if_revealed(main);
    announce(common::Json(args));
}

void on_second_instance(shell::App& app, std::vector<std::string> args, std::string /*cwd*/) {
    answer_second_instance(app.window(screen::kMainWindow), args,
                           [&app](common::Json list) { app.emit(std::string(kSecondInstanceEvent), std::move(list)); });
}

void register_url_scheme(const std::string& executable) {
    platform::UrlSchemeHandler handler;
    handler.app_id = std::string(config::identifier);
    handler.name = std::string(config::product_name);
    handler.schemes.assign(config::deep_link_schemes.begin(), config::deep_link_schemes.end());
    handler.executable = executable;
    // The scheme keeps its earlier registration when this fails; the program goes on regardless.
    (void)platform::register_url_scheme_handler(handler);
}

}  // namespace pivra
