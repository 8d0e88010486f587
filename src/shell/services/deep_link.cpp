#include "shell/services/deep_link.hpp"

#include <algorithm>

#include "platform/url.hpp"

namespace shell {

std::optional<std::string> launch_deep_link(const std::vector<std::string>& args,
                                            const std::vector<std::string>& schemes) {
    if (args.size() != 2) return std::nullopt;
    auto url = platform::parse_url(args[1]);
    if (!url) return std::nullopt;
    if (std::find(schemes.begin(), schemes.end(), url->scheme) == schemes.end()) return std::nullopt;
    return url->text;
}

void DeepLinkService::start(App& app) {
    current_ = launch_deep_link(app.args(), app.context().config.deep_link_schemes);
    // Sent now, before the program's own listeners exist: they learn of the launch link from
    // current() instead, so it is not taken twice.
    if (current_) app.emit(std::string(kNewUrlEvent), Json::array({*current_}));
}

bool DeepLinkService::handle(App&, std::string_view command, Request& request) {
    if (command != "get_current") return false;
    request.reply->resolve(current_ ? Json::array({*current_}) : Json());
    return true;
}

std::vector<std::string> DeepLinkService::current() const {
    if (!current_) return {};
    return {*current_};
}

}  // namespace shell
