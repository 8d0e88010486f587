#pragma once
// The grant table for the shell's service commands ("plugin:<service>|<command>"): which window's
// page may call which command, and the scopes that limit what the file-system and link-opening
// services may touch. Built once with the context and never changed afterwards.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"

namespace shell {

// Glob match over whole texts: "*" and "?" stay within one path segment, "**" also crosses "/",
// and "\" makes the next character literal.
bool glob_match(std::string_view pattern, std::string_view text);

// Patterns over canonical paths. A pattern may begin with a path variable ("$APPLOCALDATA",
// "$APPDATA", "$APPCONFIG", "$APPCACHE", "$APPLOG"). A path that matches a deny pattern is
// refused even when it also matches an allow pattern.
struct PathScope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

class GrantTable final : public AccessControl {
public:
    // One grant: each of `commands` for the windows whose label matches one of `windows`.
    GrantTable(std::vector<std::string> windows, std::vector<std::string> commands);

    // Reads the table from its JSON form (config/permissions.json); throws std::runtime_error that
    // says what is wrong. Only grants for our own pages ("context": "local") are accepted.
    static GrantTable from_json(std::string_view text);

    bool admits(std::string_view command, std::string_view window_label) const override;

    const PathScope& file_scope() const { return file_scope_; }
    // The addresses the link-opening service may open, as an ECMAScript regular expression that
    // must match the whole address; empty when it may open none.
    const std::string& open_pattern() const { return open_pattern_; }

private:
    GrantTable() = default;

    // Full command name -> window-label patterns of every grant that names it.
    std::map<std::string, std::vector<std::string>, std::less<>> windows_by_command_;
    PathScope file_scope_;
    std::string open_pattern_;
};

// The context's grant table; null when the context carries no grant table.
const GrantTable* grant_table(const Context& context);

}  // namespace shell
