#include "shell/ipc.hpp"

#include <sodium.h>

#include "shell/context.hpp"
#include "shell/navigation.hpp"

namespace shell {

Reply::Reply(std::string command, Sink sink) : command_(std::move(command)), sink_(std::move(sink)) {}

Reply::~Reply() {
    if (claim()) sink_(false, Json("command " + command_ + " ended without an answer"));
}

bool Reply::claim() {
    bool expected = false;
    return answered_.compare_exchange_strong(expected, true);
}

void Reply::resolve(Json value) {
    if (claim()) sink_(true, value);
}

void Reply::reject(Json error) {
    if (claim()) sink_(false, error);
}

std::string answer_text(bool ok, const Json& value) {
    // Written around the value rather than wrapped in an object, which would copy a long answer.
    std::string text = ok ? R"({"ok":)" : R"({"err":)";
    common::append_json(text, value);
    text += '}';
    return text;
}

std::string asset_origin() { return std::string(kAssetScheme) + "://" + kAssetHost; }

bool is_own_uri(std::string_view uri) { return is_own_address(uri, asset_origin()); }

namespace {

// The page's channel writes the token first: JSON.stringify({token, cmd, args}).
constexpr std::string_view kTokenStart = R"({"token":")";

}  // namespace

Router::Router(std::string token, std::shared_ptr<const AccessControl> access, ServiceCall services,
               CommandCall commands)
    : token_(std::move(token)),
      access_(std::move(access)),
      services_(std::move(services)),
      commands_(std::move(commands)) {}

bool Router::has_token(std::string_view text) const {
    const std::size_t end = kTokenStart.size() + token_.size();
    if (token_.empty() || text.size() <= end || !text.starts_with(kTokenStart) || text[end] != '"') return false;
    return sodium_memcmp(text.data() + kTokenStart.size(), token_.data(), token_.size()) == 0;
}

void Router::route(const Message& message, Answer answer) const {
    if (message.text.size() > kMaxMessageBytes || !is_own_uri(message.page_uri) || !has_token(message.text)) {
        answer(std::string(kRefusedAnswer));
        return;
    }
    ArgsJson parsed = ArgsJson::parse(message.text, nullptr, false);
    auto cmd = parsed.is_object() ? parsed.find("cmd") : parsed.end();
    if (!parsed.is_object() || cmd == parsed.end() || !cmd->is_string()) {
        answer(std::string(kRefusedAnswer));
        return;
    }

    Request request;
    request.command = std::move(cmd->get_ref<std::string&>());
    if (auto args = parsed.find("args"); args != parsed.end())
        request.payload = std::move(*args);
    else
        request.payload = ArgsJson::object();
    request.window_label = message.window_label;
    request.reply = std::make_shared<Reply>(
        request.command, [answer = std::move(answer)](bool ok, const Json& value) { answer(answer_text(ok, value)); });

    const std::string& name = request.command;
    constexpr std::string_view plugin = "plugin:";
    if (name.starts_with(plugin)) {
        if (!access_ || !access_->admits(name, request.window_label)) {
            request.reply->reject(Json("Command " + name + " not allowed by ACL"));
            return;
        }
        const auto bar = name.find('|', plugin.size());
        if (bar != std::string::npos && services_) {
            const std::string_view service = std::string_view(name).substr(plugin.size(), bar - plugin.size());
            const std::string_view command = std::string_view(name).substr(bar + 1);
            if (services_(service, command, request)) return;
        }
        request.reply->reject(Json("Command " + name + " not found"));
        return;
    }
    if (!commands_ || !commands_(request)) request.reply->reject(Json("Command " + name + " not found"));
}

}  // namespace shell
