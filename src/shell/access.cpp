#include "shell/access.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <stdexcept>

#include "common/json.hpp"

namespace shell {

namespace {

struct GlobToken {
    enum class Kind { literal, one, star, globstar };
    Kind kind;
    char c = 0;
};

std::vector<GlobToken> glob_tokens(std::string_view pattern) {
    using Kind = GlobToken::Kind;
    std::vector<GlobToken> tokens;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        const char c = pattern[p];
        if (c == '*') {
            const bool crosses = p + 1 < pattern.size() && pattern[p + 1] == '*';
            if (crosses) ++p;
            tokens.push_back({crosses ? Kind::globstar : Kind::star});
        } else if (c == '?') {
            tokens.push_back({Kind::one});
        } else if (c == '\\' && p + 1 < pattern.size()) {
            tokens.push_back({Kind::literal, pattern[++p]});
        } else {
            tokens.push_back({Kind::literal, c});
        }
    }
    return tokens;
}

// A star may match nothing: every position reached before one reaches the position after it too.
void skip_empty_stars(const std::vector<GlobToken>& tokens, std::vector<char>& at) {
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (at[i] && tokens[i].kind != GlobToken::Kind::literal && tokens[i].kind != GlobToken::Kind::one)
            at[i + 1] = 1;
}

}  // namespace

// Paths come from the page: the match follows every pattern position at once through the text, so
// it takes time proportional to the text times the pattern and no stack, whatever either holds.
bool glob_match(std::string_view pattern, std::string_view text) {
    using Kind = GlobToken::Kind;
    const std::vector<GlobToken> tokens = glob_tokens(pattern);
    std::vector<char> at(tokens.size() + 1, 0);
    std::vector<char> next(tokens.size() + 1, 0);
    at[0] = 1;
    skip_empty_stars(tokens, at);
    for (const char c : text) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (!at[i]) continue;
            const GlobToken& token = tokens[i];
            switch (token.kind) {
                case Kind::literal:
                    if (c == token.c) next[i + 1] = any = true;
                    break;
                case Kind::one:
                    if (c != '/') next[i + 1] = any = true;
                    break;
                case Kind::star:
                    if (c != '/') next[i] = any = true;
                    break;
                case Kind::globstar:
                    next[i] = any = true;
                    break;
            }
        }
        if (!any) return false;
        skip_empty_stars(tokens, next);
        at.swap(next);
    }
    return at[tokens.size()] != 0;
}

AddressCheck::AddressCheck(std::string_view pattern) {
    if (pattern.empty()) return;
    RE2::Options options;
    options.set_log_errors(false);
    auto compiled = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (!compiled->ok()) throw std::invalid_argument(compiled->error());
    pattern_ = std::move(compiled);
}

std::optional<std::string> AddressCheck::refusal(std::string_view address) const {
    if (address.size() > kMaxAddressLength) return std::string(kAddressTooLong);
    if (!pattern_ || address.empty()) return std::string(kAddressNotAllowed);
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7f) return std::string(kAddressNotAllowed);
    if (!RE2::FullMatch(re2::StringPiece(address.data(), address.size()), *pattern_))
        return std::string(kAddressNotAllowed);
    return std::nullopt;
}

GrantTable::GrantTable(std::vector<std::string> windows, std::vector<std::string> commands) {
    for (auto& command : commands) windows_by_command_[std::move(command)] = windows;
}

bool GrantTable::admits(std::string_view command, std::string_view window_label) const {
    auto it = windows_by_command_.find(command);
    if (it == windows_by_command_.end()) return false;
    for (const std::string& pattern : it->second)
        if (glob_match(pattern, window_label)) return true;
    return false;
}

namespace {

using common::Json;

[[noreturn]] void bad(const std::string& what) { throw std::runtime_error("permissions: " + what); }

const Json& member(const Json& object, const char* key, Json::value_t type, const std::string& where) {
    if (!object.is_object() || !object.contains(key) || object[key].type() != type)
        bad(where + "." + key + " is missing or of the wrong type");
    return object[key];
}

std::vector<std::string> strings(const Json& array, const std::string& where) {
    std::vector<std::string> out;
    for (const Json& item : array) {
        if (!item.is_string() || item.get_ref<const std::string&>().empty())
            bad(where + " holds a value that is not a text");
        out.push_back(item.get<std::string>());
    }
    return out;
}

bool is_name(std::string_view name, bool dash) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (dash && c == '-'))) return false;
    return true;
}

// Scope patterns start from one of the application folders, never from an arbitrary place.
void check_path_patterns(const std::vector<std::string>& patterns, const std::string& where) {
    static const char* const variables[] = {"$APPLOCALDATA", "$APPDATA", "$APPCONFIG", "$APPCACHE", "$APPLOG"};
    for (const std::string& pattern : patterns) {
        bool known = false;
        for (std::string_view v : variables)
            if (pattern.starts_with(v) && (pattern.size() == v.size() || pattern[v.size()] == '/')) known = true;
        if (!known) bad(where + ": \"" + pattern + "\" does not begin with an application folder");
        if (pattern.find("/../") != std::string::npos || pattern.ends_with("/.."))
            bad(where + ": \"" + pattern + "\" climbs out");
    }
}

}  // namespace

GrantTable GrantTable::from_json(std::string_view text) {
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) bad("not a JSON object");

    GrantTable table;
    const Json& grants = member(root, "grants", Json::value_t::array, "permissions");
    for (std::size_t i = 0; i < grants.size(); ++i) {
        const std::string where = "grants[" + std::to_string(i) + "]";
        const Json& grant = grants[i];
        const auto windows = strings(member(grant, "windows", Json::value_t::array, where), where + ".windows");
        if (windows.empty()) bad(where + ".windows is empty");
        // Remote pages never reach a service: we serve no remote content in the window.
        if (member(grant, "context", Json::value_t::string, where) != "local")
            bad(where + ".context must be \"local\"");
        const Json& commands = member(grant, "commands", Json::value_t::object, where);
        for (const auto& [service, names] : commands.items()) {
            if (!is_name(service, true) || !names.is_array())
                bad(where + ".commands." + service + " is not a list of commands");
            for (const std::string& command : strings(names, where + ".commands." + service)) {
                if (!is_name(command, false))
                    bad(where + ".commands." + service + ": \"" + command + "\" is not a command name");
                auto& patterns = table.windows_by_command_["plugin:" + service + "|" + command];
                patterns.insert(patterns.end(), windows.begin(), windows.end());
            }
        }
    }

    const Json& fs = member(root, "fs", Json::value_t::object, "permissions");
    table.file_scope_.allow = strings(member(fs, "allow", Json::value_t::array, "fs"), "fs.allow");
    table.file_scope_.deny = strings(member(fs, "deny", Json::value_t::array, "fs"), "fs.deny");
    check_path_patterns(table.file_scope_.allow, "fs.allow");
    check_path_patterns(table.file_scope_.deny, "fs.deny");

    const Json& open = member(root, "open", Json::value_t::object, "permissions");
    table.open_pattern_ = member(open, "pattern", Json::value_t::string, "open").get<std::string>();
    try {
        table.open_check_ = AddressCheck(table.open_pattern_);
    } catch (const std::invalid_argument& e) {
        bad(std::string("open.pattern is not a regular expression: ") + e.what());
    }
    return table;
}

const GrantTable* grant_table(const Context& context) { return dynamic_cast<const GrantTable*>(context.access.get()); }

}  // namespace shell
