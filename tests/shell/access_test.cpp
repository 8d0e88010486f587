// The grant table as the program builds it from config/permissions.json, and its glob matching.

#include <gtest/gtest.h>

#include <pivra/permissions.hpp>

#include <stdexcept>
#include <string>

#include "shell/access.hpp"

namespace {

const shell::GrantTable& program_grants() {
    static const shell::GrantTable table = shell::GrantTable::from_json(pivra::config::permissions_json);
    return table;
}

// What the page uses: each granted to the page of "main", to no other window.
const char* const kGranted[] = {
    "plugin:app|version",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:window|show",
    "plugin:window|unminimize",
    "plugin:window|set_always_on_top",
    "plugin:window|set_focus",
    "plugin:window|scale_factor",
    "plugin:window|inner_position",
    "plugin:fs|exists",
    "plugin:fs|mkdir",
    "plugin:fs|read_text_file",
    "plugin:fs|write_text_file",
    "plugin:autostart|enable",
    "plugin:autostart|disable",
    "plugin:autostart|is_enabled",
    "plugin:global-shortcut|register",
    "plugin:global-shortcut|unregister",
    "plugin:global-shortcut|is_registered",
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|install",
    "plugin:updater|download_and_install",
    "plugin:process|restart",
    "plugin:shell|open",
};

// Placement, click-through and closing are the native host's; event emitting would let page
// script reach native listeners; the rest no page feature calls.
const char* const kRefused[] = {
    "plugin:window|hide",
    "plugin:window|set_size",
    "plugin:window|set_ignore_cursor_events",
    "plugin:window|set_position",
    "plugin:window|minimize",
    "plugin:window|close",
    "plugin:window|create",
    "plugin:webview|create_webview_window",
    "plugin:webview|internal_toggle_devtools",
    "plugin:event|emit",
    "plugin:process|exit",
    "plugin:clipboard-manager|read_text",
    "plugin:clipboard-manager|write_text",
    "plugin:fs|remove",
    "plugin:fs|rename",
    "plugin:deep-link|get_current",
    "plugin:app|name",
    "plugin:window|show|extra",
    "plugin:window|Show",
    "plugin:app|version ",
    "app|version",
    "",
};

TEST(ProgramGrants, AdmitOnlyWhatThePageUsesAndOnlyForMain) {
    const auto& grants = program_grants();
    for (const char* command : kGranted) {
        EXPECT_TRUE(grants.admits(command, "main")) << command;
        for (const char* other : {"second", "", "main2", "Main", "*", "main "})
            EXPECT_FALSE(grants.admits(command, other)) << command << " for window '" << other << "'";
    }
    for (const char* command : kRefused) EXPECT_FALSE(grants.admits(command, "main")) << command;
}

TEST(ProgramGrants, ScopeTheDataFolderAndLinkAddresses) {
    const auto& grants = program_grants();
    EXPECT_EQ(grants.file_scope().allow, (std::vector<std::string>{"$APPLOCALDATA", "$APPLOCALDATA/**"}));
    EXPECT_EQ(grants.file_scope().deny,
              (std::vector<std::string>{"$APPLOCALDATA/EBWebView", "$APPLOCALDATA/EBWebView/**"}));
    EXPECT_EQ(grants.open_pattern(), R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
}

TEST(GrantTableJson, RefusesTablesThatWouldGrantMoreThanItSays) {
    const std::string good_scope =
        R"("fs": {"allow": ["$APPLOCALDATA/**"], "deny": []}, "open": {"pattern": "^https://.+"})";
    auto table = [&](const std::string& grants, const std::string& rest) {
        return "{\"grants\": [" + grants + "], " + rest + "}";
    };
    const std::string grant = R"({"windows": ["main"], "context": "local", "commands": {"app": ["version"]}})";
    EXPECT_NO_THROW(shell::GrantTable::from_json(table(grant, good_scope)));

    const std::string bad[] = {
        "not json",
        table(R"({"windows": ["main"], "context": "remote", "commands": {"app": ["version"]}})", good_scope),
        table(R"({"windows": [], "context": "local", "commands": {"app": ["version"]}})", good_scope),
        table(R"({"context": "local", "commands": {"app": ["version"]}})", good_scope),
        table(R"({"windows": ["main"], "context": "local", "commands": {"app": ["version|hide"]}})", good_scope),
        table(R"({"windows": ["main"], "context": "local", "commands": {"App Service": ["x"]}})", good_scope),
        table(grant, R"("fs": {"allow": ["/home/**"], "deny": []}, "open": {"pattern": "x"})"),
        table(grant, R"("fs": {"allow": ["$APPLOCALDATA/../**"], "deny": []}, "open": {"pattern": "x"})"),
        table(grant, R"("fs": {"allow": ["$HOME/**"], "deny": []}, "open": {"pattern": "x"})"),
        table(grant, R"("fs": {"allow": [], "deny": []}, "open": {"pattern": "(unclosed"})"),
        table(grant, R"("open": {"pattern": "x"})"),
    };
    for (const std::string& text : bad) EXPECT_THROW(shell::GrantTable::from_json(text), std::runtime_error) << text;
}

TEST(GlobMatch, StarsStayInASegmentDoubleStarsCross) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"main", "main", true},
        {"main", "main2", false},
        {"/d/**", "/d/a", true},
        {"/d/**", "/d/a/b/c", true},
        {"/d/**", "/d", false},
        {"/d/**", "/dx/a", false},
        {"/d/*", "/d/a", true},
        {"/d/*", "/d/a/b", false},
        {"/d/*.json", "/d/notes_1.json", true},
        {"/d/*.json", "/d/x/notes.json", false},
        {"/d/?", "/d/a", true},
        {"/d/?", "/d//", false},
        {"/d/**/x", "/d/a/b/x", true},
        {"/a\\*b/**", "/a*b/c", true},
        {"/a\\*b/**", "/axb/c", false},
        {"", "", true},
        {"**", "", true},
        {"/d/*/**", "/d/a", false},
        {"/d/*/**", "/d/a/b", true},
        {"**/x", "/x", true},
        {"a\\", "a\\", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

// Paths come from the page: many stars over a long path that almost matches must neither take
// time that grows with the stars' combinations nor a stack that grows with the path.
TEST(GlobMatch, LongPathsAndManyStarsStayCheap) {
    const std::string run(200'000, 'a');
    struct Case {
        std::string pattern;
        std::string text;
        bool match;
    };
    const Case cases[] = {
        {"/d/**", "/d/" + run, true},
        {"/d/*a*a*a*a*a*a*a*a*b", "/d/" + run, false},
        {"/d/**a**a**a**a**a**a**a**b", "/d/" + run + "/" + run, false},
        {"/d/**a**a**a**a**a**a**a**b", "/d/" + run + "/" + run + "b", true},
        {"/d/*", "/d/" + run + "/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.match) << c.pattern;
}

}  // namespace
