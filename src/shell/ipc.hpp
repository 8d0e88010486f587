#pragma once
// Calls from the page to native code and their answers.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.hpp"

namespace shell {

using common::Json;

// The channel on which one call is answered. It answers exactly once: later answers are ignored,
// and a reply that is dropped unanswered answers with an error text so the page never waits forever.
class Reply {
public:
    using Sink = std::function<void(bool ok, const Json& value)>;

    Reply(std::string command, Sink sink);
    ~Reply();
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    void resolve(Json value);
    void reject(Json error);
    bool answered() const { return answered_.load(); }

private:
    bool claim();

    std::string command_;
    Sink sink_;
    std::atomic<bool> answered_{false};
};

// Some transports can carry raw bytes instead of a JSON object; no command of ours accepts them.
using Bytes = std::vector<unsigned char>;
using Payload = std::variant<Json, Bytes>;

struct Request {
    std::string command;
    Payload payload;
    std::shared_ptr<Reply> reply;
    std::string window_label;
};

// What a command answers: its JSON result, or its error text.
struct Outcome {
    bool ok = true;
    Json value;
};
inline Outcome success(Json value = nullptr) { return {true, std::move(value)}; }
inline Outcome failure(std::string text) { return {false, Json(std::move(text))}; }

inline void answer(Request& request, const Outcome& outcome) {
    if (outcome.ok)
        request.reply->resolve(outcome.value);
    else
        request.reply->reject(outcome.value);
}

// The call's named arguments; an empty object when it sent none (or sent bytes).
inline const Json& arguments(const Request& request) {
    static const Json empty = Json::object();
    const Json* json = std::get_if<Json>(&request.payload);
    return json && json->is_object() ? *json : empty;
}

// The argument error every command answers: "invalid args `key` for command `command`: " + reason.
inline std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
           std::string(reason);
}

}  // namespace shell
