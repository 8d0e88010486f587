// The link opener's address rule (the program's own pattern) and the shortcut texts that the
// global-shortcut service understands.

#include <gtest/gtest.h>

#include <pivra/permissions.hpp>

#include "shell/services/global_shortcut.hpp"
#include "shell/services/opener.hpp"
#include "shell/access.hpp"

namespace {

TEST(LinkOpener, OpensOnlyWebMailAndTelephoneAddresses) {
    const std::string pattern = shell::GrantTable::from_json(pivra::config::permissions_json).open_pattern();
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://pivra.app/auth?x=1", true},
        {"http://localhost:8080/", true},
        {"mailto:support@pivra.app", true},
        {"tel:0301234567", true},
        {"file:///etc/passwd", false},
        {"ms-settings:display", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"/usr/bin/xterm", false},
        {"xterm", false},
        {"smb://server/share", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {" https://pivra.app", false},
        {"https://pivra.app/\nfile:///etc/passwd", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::may_open_address(pattern, c.address), c.opens) << c.address;
    EXPECT_FALSE(shell::may_open_address("", "https://pivra.app"));
}

TEST(ShortcutText, ModifiersThenOneKey) {
    using platform::kAlt, platform::kControl, platform::kShift, platform::kSuper;
    struct Case {
        const char* text;
        bool usable;
        unsigned modifiers;
        const char* key;
    };
    const Case cases[] = {
        {"CommandOrControl+Space", true, kControl, "Space"},
        {"Alt+H", true, kAlt, "H"},
        {"alt+shift+q", true, kAlt | kShift, "q"},
        {"Ctrl+Meta+F5", true, kControl | kSuper, "F5"},
        {"Shift+Alt+Shift+1", true, kShift | kAlt, "1"},
        {"F9", true, 0, "F9"},
        {"Alt", false, 0, ""},
        {"Alt+H+J", false, 0, ""},
        {"H+Alt", false, 0, ""},
        {"Alt+", false, 0, ""},
        {"", false, 0, ""},
        {"Alt++", false, 0, ""},
    };
    for (const Case& c : cases) {
        const auto parsed = shell::parse_shortcut(c.text);
        ASSERT_EQ(parsed.has_value(), c.usable) << c.text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(parsed->key, c.key) << c.text;
    }
}

}  // namespace
