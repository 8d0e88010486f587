#pragma once
// The grant table for the shell's service commands ("plugin:<service>|<command>"): which window's
// page may call which command, and the scopes that limit what the file-system and link-opening
// services may touch. Built once with the context and never changed afterwards.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"

namespace re2 {
class RE2;
}

namespace shell {

inline constexpr std::string_view kAddressNotAllowed = "only http, https, mailto and tel addresses can be opened";

// Addresses are untrusted text from the page; past this length none is opened, so no check and no
// desktop program ever works through an unbounded one.
inline constexpr std::size_t kMaxAddressLength = 32 * 1024;
inline constexpr std::string_view kAddressTooLong = "the address is longer than 32768 characters";

// The address pattern, compiled once: a regular expression that must match the whole address.
// It runs on an automaton engine, so matching takes time linear in the address and a bounded
// stack whatever the address holds; back-references and look-around are not available.
class AddressCheck {
public:
    AddressCheck() = default;  // allows nothing
    // Throws std::invalid_argument that says what is wrong with a pattern that does not compile.
    explicit AddressCheck(std::string_view pattern);

    // Why the address may not be opened, or nothing when it may: it is at most kMaxAddressLength
    // long, holds no control character and the pattern matches it whole. An empty pattern allows
    // nothing.
    std::optional<std::string> refusal(std::string_view address) const;

private:
    std::shared_ptr<const re2::RE2> pattern_;
};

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
    // The addresses the link-opening service may open, as a regular expression that must match
    // the whole address; empty when it may open none.
    const std::string& open_pattern() const { return open_pattern_; }
    const AddressCheck& open_check() const { return open_check_; }

private:
    GrantTable() = default;

    // Full command name -> window-label patterns of every grant that names it.
    std::map<std::string, std::vector<std::string>, std::less<>> windows_by_command_;
    PathScope file_scope_;
    std::string open_pattern_;
    AddressCheck open_check_;
};

// The context's grant table; null when the context carries no grant table.
const GrantTable* grant_table(const Context& context);

}  // namespace shell
