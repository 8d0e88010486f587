#include "shell/ipc.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>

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

std::string too_large_text(std::size_t bytes, std::size_t limit, bool more) {
    char text[160];
    std::snprintf(text, sizeof text, "the message is too large (%s%.1f MiB; the limit is %.0f MiB)",
                  more ? "more than " : "", static_cast<double>(bytes) / (1 << 20),
                  static_cast<double>(limit) / (1 << 20));
    return text;
}

std::string refused_answer(std::string_view why) { return answer_text(false, Json("refused: " + std::string(why))); }

namespace {

constexpr std::string_view kPartKey = R"(,"part":")";
constexpr std::string_view kTakeKey = R"(,"take":")";
constexpr std::string_view kHeaderEnd = R"("})";
constexpr std::string_view kPartTaken = R"({"ok":null})";
// Long messages being received and long answers waiting to be taken, each at most this many: a
// page that reloads halfway leaves its parts behind, and the oldest go first.
constexpr std::size_t kKeptLongOnes = 4;

// Reads "<n>/<n>[/<n>]" up to the header's end; the numbers, or none when the header is not that.
std::optional<std::vector<std::uint64_t>> header_numbers(std::string_view text, std::size_t count, std::size_t& end) {
    std::vector<std::uint64_t> numbers;
    std::size_t at = 0;
    while (numbers.size() < count) {
        std::uint64_t value = 0;
        const std::size_t start = at;
        while (at < text.size() && at - start < 12 && text[at] >= '0' && text[at] <= '9')
            value = value * 10 + static_cast<std::uint64_t>(text[at++] - '0');
        if (at == start) return std::nullopt;
        numbers.push_back(value);
        if (numbers.size() < count) {
            if (at >= text.size() || text[at] != '/') return std::nullopt;
            ++at;
        }
    }
    if (!text.substr(at).starts_with(kHeaderEnd)) return std::nullopt;
    end = at + kHeaderEnd.size();
    return numbers;
}

// Where a UTF-8 text is cut into parts of at most `part` bytes, never inside a character.
std::vector<std::size_t> cuts_of(std::string_view text, std::size_t part) {
    std::vector<std::size_t> cuts{0};
    while (cuts.back() < text.size()) {
        std::size_t end = std::min(cuts.back() + part, text.size());
        while (end < text.size() && end > cuts.back() + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        cuts.push_back(end);
    }
    return cuts;
}

// Whether a text can cross as it is: valid UTF-8 with no NUL (a part's text is handed over as a C
// string). Anything else crosses in JSON, which escapes or replaces what cannot.
bool crosses_bare(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x01 && c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0, least = 0;
        if (c >= 0xC2 && c <= 0xDF) length = 2, code = c & 0x1F, least = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, code = c & 0x0F, least = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, code = c & 0x07, least = 0x10000;
        else return false;
        if (static_cast<std::size_t>(end - p) < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += length;
    }
    return true;
}

}  // namespace

struct Router::Parts {
    struct Incoming {
        std::string key;  // window label, "/", the page's id
        std::uint64_t next = 0;
        std::uint64_t count = 0;
        std::shared_ptr<std::string> text = std::make_shared<std::string>();
    };
    struct Outgoing {
        std::uint64_t id = 0;
        std::string label;
        std::string text;
        std::vector<std::size_t> cuts;
    };

    std::mutex mutex;
    std::deque<Incoming> incoming;
    std::deque<Outgoing> outgoing;
    std::uint64_t next_id = 1;

    // Keeps a long answer for its window's page to take; answers what the page is told instead.
    // `bare`: the text is the answer's value itself, not the answer's JSON.
    std::string keep(std::string label, std::string text, std::size_t part, bool bare = false) {
        Outgoing kept{0, std::move(label), std::move(text), {}};
        kept.cuts = cuts_of(kept.text, part);
        const std::size_t count = kept.cuts.size() - 1;
        std::lock_guard lock(mutex);
        kept.id = next_id++;
        const std::uint64_t id = kept.id;
        outgoing.push_back(std::move(kept));
        if (outgoing.size() > kKeptLongOnes) outgoing.pop_front();
        return R"({"parts":{"id":)" + std::to_string(id) + R"(,"count":)" + std::to_string(count) +
               (bare ? R"(,"text":true}})" : "}}");
    }

    // The text of one part of a kept answer; "" when there is none. The last part lets it go.
    std::string take(std::string_view label, std::uint64_t id, std::uint64_t index) {
        std::lock_guard lock(mutex);
        for (auto it = outgoing.begin(); it != outgoing.end(); ++it) {
            if (it->id != id || it->label != label) continue;
            if (index + 1 >= it->cuts.size()) return {};
            std::string slice = it->text.substr(it->cuts[index], it->cuts[index + 1] - it->cuts[index]);
            if (index + 2 == it->cuts.size()) outgoing.erase(it);
            return slice;
        }
        return {};
    }
};

Router::Router(std::string token, std::shared_ptr<const AccessControl> access, ServiceCall services,
               CommandCall commands, RouterOptions options)
    : token_(std::move(token)),
      access_(std::move(access)),
      services_(std::move(services)),
      commands_(std::move(commands)),
      options_(std::move(options)),
      parts_(std::make_shared<Parts>()) {}

Router::~Router() = default;

bool Router::has_token(std::string_view text) const {
    const std::size_t end = kTokenStart.size() + token_.size();
    if (token_.empty() || text.size() <= end || !text.starts_with(kTokenStart) || text[end] != '"') return false;
    return sodium_memcmp(text.data() + kTokenStart.size(), token_.data(), token_.size()) == 0;
}

void Router::route(const Message& message, Answer answer) const {
    const std::size_t limit = options_.max_message_bytes;
    if (message.text.size() > limit) {
        answer(refused_answer(too_large_text(message.text.size(), limit)));
        return;
    }
    if (!is_own_uri(message.page_uri) || !has_token(message.text)) {
        answer(refused_answer(kNotFromOurPage));
        return;
    }
    const std::string_view rest = message.text.substr(kTokenStart.size() + token_.size() + 1);
    const std::string label(message.window_label);

    if (rest.starts_with(kTakeKey)) {
        std::size_t end = 0;
        auto numbers = header_numbers(rest.substr(kTakeKey.size()), 2, end);
        if (!numbers || kTakeKey.size() + end != rest.size()) return answer(refused_answer(kNotACall));
        answer(parts_->take(label, (*numbers)[0], (*numbers)[1]));
        return;
    }
    if (!rest.starts_with(kPartKey)) {
        route_call(label, message.text, std::move(answer));
        return;
    }

    std::size_t end = 0;
    auto numbers = header_numbers(rest.substr(kPartKey.size()), 3, end);
    if (!numbers) return answer(refused_answer(kNotACall));
    const std::uint64_t index = (*numbers)[1], count = (*numbers)[2];
    const std::string key = label + "/" + std::to_string((*numbers)[0]);
    const std::string_view slice = rest.substr(kPartKey.size() + end);
    std::shared_ptr<std::string> whole;
    {
        std::lock_guard lock(parts_->mutex);
        auto& incoming = parts_->incoming;
        auto it =
            std::find_if(incoming.begin(), incoming.end(), [&](const Parts::Incoming& i) { return i.key == key; });
        if (index == 0) {
            // A first part starts the message afresh, whatever an earlier load of the page left.
            if (it != incoming.end()) incoming.erase(it);
            if (incoming.size() >= kKeptLongOnes) incoming.pop_front();
            incoming.push_back(Parts::Incoming{key, 0, count});
            it = std::prev(incoming.end());
            // Room for the whole message at once: growing it part by part would copy all that came
            // so far, on the main thread, again and again.
            if (count > 0 && slice.size() <= limit / count) it->text->reserve(slice.size() * count);
        } else if (it == incoming.end() || index != it->next || count != it->count) {
            if (it != incoming.end()) incoming.erase(it);
            return answer(refused_answer(kPartOutOfOrder));
        }
        // The text of the whole message, its token first, is what the limit counts.
        const std::size_t size = it->text->size() + slice.size();
        if (size > limit) {
            incoming.erase(it);
            return answer(refused_answer(too_large_text(size, limit, true)));
        }
        it->text->append(slice);
        if (++it->next < it->count) return answer(std::string(kPartTaken));
        whole = std::move(it->text);
        incoming.erase(it);
    }
    if (!has_token(*whole)) return answer(refused_answer(kNotACall));
    if (options_.aside && options_.back) return read_aside(label, std::move(whole), std::move(answer));
    route_call(label, *whole, std::move(answer));
}

void Router::route_call(std::string_view label, std::string_view text, Answer answer) const {
    if (text.size() >= options_.read_aside_from && options_.aside && options_.back)
        return read_aside(std::string(label), std::make_shared<const std::string>(text), std::move(answer));
    if (auto request = read(label, text, answer)) dispatch(*request);
}

void Router::read_aside(std::string label, std::shared_ptr<const std::string> text, Answer answer) const {
    options_.aside([this, label = std::move(label), text = std::move(text), answer = std::move(answer)]() mutable {
        auto request = read(label, *text, answer);
        text.reset();
        if (!request) return;
        auto shared = std::make_shared<Request>(std::move(*request));
        options_.back([this, shared] { dispatch(*shared); });
    });
}

std::optional<Request> Router::read(std::string_view label, std::string_view text, Answer& answer) const {
    // A call that carries an argument's text after it (see kMessagePart).
    const std::size_t line = text.find('\n');
    ArgsJson parsed = ArgsJson::parse(text.substr(0, line), nullptr, false);
    auto cmd = parsed.is_object() ? parsed.find("cmd") : parsed.end();
    auto body = parsed.is_object() ? parsed.find("body") : parsed.end();
    const bool carries = body != parsed.end();
    if (!parsed.is_object() || cmd == parsed.end() || !cmd->is_string() || carries != (line != text.npos) ||
        (carries && !body->is_string())) {
        answer(refused_answer(kNotACall));
        return std::nullopt;
    }

    Request request;
    request.command = std::move(cmd->get_ref<std::string&>());
    if (auto args = parsed.find("args"); args != parsed.end())
        request.payload = std::move(*args);
    else
        request.payload = ArgsJson::object();
    if (carries) {
        auto* args = std::get_if<ArgsJson>(&request.payload);
        if (!args || !args->is_object()) {
            answer(refused_answer(kNotACall));
            return std::nullopt;
        }
        (*args)[body->get_ref<const std::string&>()] = std::string(text.substr(line + 1));
    }
    request.window_label = label;
    request.reply = std::make_shared<Reply>(
        request.command, [answer = std::move(answer), parts = parts_, label = std::string(label),
                          part = options_.part_bytes](bool ok, const Json& value) {
            // A long answer is kept in parts for the page to take; a long text answered, as it is
            // (see kMessagePart).
            if (ok && value.is_string()) {
                const std::string& text = value.get_ref<const std::string&>();
                if (text.size() > part && crosses_bare(text)) return answer(parts->keep(label, text, part, true));
            }
            std::string text = answer_text(ok, value);
            answer(text.size() <= part ? std::move(text) : parts->keep(label, std::move(text), part));
        });
    return request;
}

void Router::dispatch(Request& request) const {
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
