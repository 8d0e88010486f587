#pragma once
// Calls from the page to native code, their routing and their answers. No GTK here: the shell's
// window hands each message over as text, and the router decides who answers it.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.hpp"

namespace shell {

class AccessControl;

using common::ArgsJson;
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
struct Payload : std::variant<ArgsJson, Bytes> {
    using variant::variant;
    // Arguments written in native code as answers are written (tests, calls made in-process).
    Payload(const Json& json) : variant(ArgsJson(json)) {}
};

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
inline const ArgsJson& arguments(const Request& request) {
    static const ArgsJson empty = ArgsJson::object();
    const ArgsJson* json = std::get_if<ArgsJson>(&request.payload);
    return json && json->is_object() ? *json : empty;
}

// The argument error every command answers: "invalid args `key` for command `command`: " + reason.
inline std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// ---- Routing -------------------------------------------------------------------------------------

// The fixed origin of our pages. It must never change: the page's local storage belongs to it.
inline constexpr const char* kAssetScheme = "pivra-app";
inline constexpr const char* kAssetHost = "localhost";
std::string asset_origin();  // "pivra-app://localhost"
// Whether an address is our origin or a document of it.
bool is_own_uri(std::string_view uri);

// The largest message a page may send; a longer one is refused unread, with a text that says so.
// The page's biggest calls are note files written whole, pictures included: a few megabytes in
// normal use, tens for a heavy user. The limit leaves them ample room while a hostile frame cannot
// make the host read without end.
inline constexpr std::size_t kMaxMessageBytes = 256u << 20;

// Long messages and answers cross in parts of at most this many characters (message, from the
// page) or bytes (answer, from the host). Every message the web view hands over, and every answer
// it carries back, is converted on the main thread as a whole; in parts, no single conversion
// holds it long, and whatever else the main thread has to do runs between two parts.
//
// The page's channel (host_shim.js) sends a longer message as
//   {"token":"<token>","part":"<id>/<index>/<count>"}<the message's characters of that part>
// one part at a time, in order; each part but the last is answered {"ok":null}, and the last is
// answered as the whole message would have been. An answer longer than a part is kept by the host
// and answered {"parts":{"id":<id>,"count":<count>}}; the page then asks for each part with
//   {"token":"<token>","take":"<id>/<index>"}
// which is answered with that part's text itself (nothing when there is no such part), and the
// parts joined are the answer. A part never splits a character.
//
// Long texts cross as they are, never written into JSON and read back out on either side, where
// that escaping and parsing held the page's thread longest:
// - A call may carry one argument's text after its JSON, on a line of its own:
//   {"token":..,"cmd":..,"args":{..},"body":"<name>"} "\n" <the text>
//   and the command sees the text as that argument (JSON never holds a raw line break, so the first
//   one ends the call). The page builds a note file this way from texts it already has.
// - A long answer that is a text ({"ok":"<text>"}) is kept as that text itself, and told as
//   {"parts":{"id":..,"count":..,"text":true}}: the parts joined are the answer's value.
inline constexpr std::size_t kMessagePart = 256u << 10;

// Messages from this size on are read (parsed) on a worker and dispatched when read, so a long one
// never holds the main thread; calls sent after it may then be dispatched before it.
inline constexpr std::size_t kReadAsideBytes = 256u << 10;

// Why a message was refused; the answer is {"err": "refused: " + why}.
inline constexpr std::string_view kNotFromOurPage = "the message does not come from this program's page";
inline constexpr std::string_view kNotACall = "the message is not a command call";
inline constexpr std::string_view kPartOutOfOrder = "a part of a long message came out of order";
// "the message is too large (300.0 MiB; the limit is 256 MiB)"; "more than" when the message
// stopped being read at the limit.
std::string too_large_text(std::size_t bytes, std::size_t limit, bool more = false);
std::string refused_answer(std::string_view why);

// The text of an answer: {"ok": value} or {"err": value}.
std::string answer_text(bool ok, const Json& value);

// One message of a page's command channel, as its window received it.
struct Message {
    std::string_view window_label;
    std::string_view page_uri;  // the address of the document in the main frame
    std::string_view text;      // {"token": ..., "cmd": ..., "args": ...}, or a part (above)
};

// Runs a task elsewhere: on a worker, or back on the thread that routes messages.
using Runner = std::function<void(std::function<void()>)>;

struct RouterOptions {
    std::size_t max_message_bytes = kMaxMessageBytes;
    std::size_t part_bytes = kMessagePart;
    std::size_t read_aside_from = kReadAsideBytes;
    // Both set: a message from read_aside_from on is parsed through `aside` and dispatched through
    // `back`. Otherwise every message is read where it arrives.
    Runner aside;
    Runner back;
};

// Decides who answers a message, in this order: a message that is too long, from a page that is
// not ours or without this run's token (checked on the raw text, so nothing of a foreign message
// is parsed), or that is not a call, is refused; "plugin:" + service + "|" + command goes to the
// service once the grant table admits it for the window; any other name goes to the program's
// commands; a name that nobody answers is "not found". Messages are routed on one thread (the
// main thread); answers may come on any.
class Router {
public:
    // Hands a call to a service's command; false when the service has no command of that name
    // (or there is no such service).
    using ServiceCall = std::function<bool(std::string_view service, std::string_view command, Request&)>;
    // Hands a call to the program's commands; false when no command has the name.
    using CommandCall = std::function<bool(Request&)>;
    // Takes the answer's text, {"ok": value} or {"err": error}. It may be called on any thread
    // (a command answers where it ends), at most once per message.
    using Answer = std::function<void(std::string)>;

    Router(std::string token, std::shared_ptr<const AccessControl> access, ServiceCall services, CommandCall commands,
           RouterOptions options = {});
    ~Router();

    void route(const Message& message, Answer answer) const;

private:
    struct Parts;

    bool has_token(std::string_view text) const;
    void route_call(std::string_view label, std::string_view text, Answer answer) const;
    void read_aside(std::string label, std::shared_ptr<const std::string> text, Answer answer) const;
    // Parses a message that passed the checks into its request; none when it is no call.
    std::optional<Request> read(std::string_view label, std::string_view text, Answer& answer) const;
    void dispatch(Request& request) const;

    std::string token_;
    std::shared_ptr<const AccessControl> access_;
    ServiceCall services_;
    CommandCall commands_;
    RouterOptions options_;
    std::shared_ptr<Parts> parts_;
};

}  // namespace shell
