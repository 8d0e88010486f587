#include "shell/access.hpp"

#include <regex>
#include <stdexcept>

#include "common/json.hpp"

namespace shell {

bool glob_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    while (p < pattern.size()) {
        char c = pattern[p];
        if (c == '*') {
            const bool crosses = p + 1 < pattern.size() && pattern[p + 1] == '*';
            const std::string_view rest = pattern.substr(p + (crosses ? 2 : 1));
            for (std::size_t k = t;; ++k) {
                if (glob_match(rest, text.substr(k))) return true;
                if (k == text.size() || (!crosses && text[k] == '/')) return false;
            }
        }
        if (t == text.size()) return false;
        if (c == '?') {
            if (text[t] == '/') return false;
        } else {
            if (c == '\\' && p + 1 < pattern.size()) c = pattern[++p];
            if (c != text[t]) return false;
        }
        ++p;
        ++t;
    }
    return t == text.size();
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
        if (!item.is_string() || item.get_ref<const std::string&>().empty()) bad(where + " holds a value that is not a text");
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
        if (pattern.find("/../") != std::string::npos || pattern.ends_with("/..")) bad(where + ": \"" + pattern + "\" climbs out");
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
        if (member(grant, "context", Json::value_t::string, where) != "local") bad(where + ".context must be \"local\"");
        const Json& commands = member(grant, "commands", Json::value_t::object, where);
        for (const auto& [service, names] : commands.items()) {
            if (!is_name(service, true) || !names.is_array()) bad(where + ".commands." + service + " is not a list of commands");
            for (const std::string& command : strings(names, where + ".commands." + service)) {
                if (!is_name(command, false)) bad(where + ".commands." + service + ": \"" + command + "\" is not a command name");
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
        std::regex check(table.open_pattern_);
    } catch (const std::regex_error& e) {
        bad(std::string("open.pattern is not a regular expression: ") + e.what());
    }
    return table;
}

const GrantTable* grant_table(const Context& context) { return dynamic_cast<const GrantTable*>(context.access.get()); }

}  // namespace shell
