#pragma once
// Calls from the page to native code and their answers.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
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

}  // namespace shell
