#include "shell/services/updater_feed.hpp"

#include <algorithm>
#include <charconv>

namespace shell::updater {

namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// A numeric part: digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> numeric(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

int compare_identifiers(std::string_view a, std::string_view b) {
    const bool an = is_digits(a), bn = is_digits(b);
    if (an && bn) {
        // No leading zeros, so the longer number is the larger one; no overflow at any length.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    }
    if (an != bn) return an ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::optional<std::string> optional_text(const common::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw UpdateError(std::string("the update feed's `") + key + "` is not text");
    return it->get<std::string>();
}

std::string required_text(const common::Json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        throw UpdateError("the update feed's " + where + " has no `" + key + "` text");
    return it->get<std::string>();
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.'))
            if (!is_identifier(id)) return std::nullopt;
        text = text.substr(0, plus);
    }
    Version v;
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            if (!is_identifier(id) || (is_digits(id) && !numeric(id))) return std::nullopt;
            v.pre_release.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = numeric(core[0]), minor = numeric(core[1]), patch = numeric(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int compare(const Version& a, const Version& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // A version with a pre-release comes before the same version without one.
    if (a.pre_release.empty() || b.pre_release.empty())
        return a.pre_release.empty() == b.pre_release.empty() ? 0 : a.pre_release.empty() ? 1 : -1;
    const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i)
        if (int c = compare_identifiers(a.pre_release[i], b.pre_release[i])) return c;
    if (a.pre_release.size() == b.pre_release.size()) return 0;
    return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

std::string_view build_machine() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#else
#error "the updater knows no name for this machine"
#endif
}

std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version) {
    const std::pair<std::string_view, std::string_view> fills[] = {
        {"{{target}}", target}, {"{{arch}}", arch}, {"{{current_version}}", current_version}};
    std::string out;
    while (!endpoint.empty()) {
        bool replaced = false;
        for (auto [name, value] : fills) {
            if (endpoint.starts_with(name)) {
                out += value;
                endpoint.remove_prefix(name.size());
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += endpoint.front();
            endpoint.remove_prefix(1);
        }
    }
    return out;
}

std::optional<Release> read_feed(std::string_view body, const Version& current, std::string_view platform) {
    common::Json json = common::Json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw UpdateError("the update feed's reply is not a JSON object");
    Release release;
    release.version = required_text(json, "version", "reply");
    auto version = parse_version(release.version);
    if (!version) throw UpdateError("the update feed's version \"" + release.version + "\" is not a semantic version");
    release.body = optional_text(json, "notes");
    release.date = optional_text(json, "pub_date");
    auto platforms = json.find("platforms");
    if (platforms == json.end() || !platforms->is_object())
        throw UpdateError("the update feed's reply has no `platforms` object");
    if (compare(*version, current) <= 0) return std::nullopt;
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || entry->is_null()) return std::nullopt;
    if (!entry->is_object())
        throw UpdateError("the update feed's entry for " + std::string(platform) + " is not an object");
    const std::string where = "entry for " + std::string(platform);
    release.url = required_text(*entry, "url", where);
    release.signature = required_text(*entry, "signature", where);
    release.raw = std::move(json);
    return release;
}

}  // namespace shell::updater
