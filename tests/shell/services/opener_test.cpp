// The link opener's address rule (the program's own pattern) and the shortcut texts that the
// global-shortcut service understands.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include <pivra/permissions.hpp>

#include "shell/access.hpp"
#include "shell/services/global_shortcut.hpp"
#include "shell/services/opener.hpp"

namespace {

TEST(LinkOpener, OpensOnlyWebMailAndTelephoneAddresses) {
    const shell::GrantTable grants = shell::GrantTable::from_json(pivra::config::permissions_json);
    const shell::AddressCheck& check = grants.open_check();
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
    for (const Case& c : cases) {
        const auto refusal = check.refusal(c.address);
        EXPECT_EQ(!refusal, c.opens) << c.address;
        if (refusal) {
            EXPECT_EQ(*refusal, shell::kAddressNotAllowed) << c.address;
        }
    }
    EXPECT_NE(shell::AddressCheck().refusal("https://pivra.app"), std::nullopt);
    EXPECT_NE(shell::AddressCheck("").refusal("https://pivra.app"), std::nullopt);
}

// Addresses of any length and shape come from the page: the check answers in bounded stack and
// time, and past the limit says why nothing opens.
TEST(LinkOpener, LongAddressesAreCheckedOrRefusedByLength) {
    const shell::GrantTable grants = shell::GrantTable::from_json(pivra::config::permissions_json);
    const shell::AddressCheck& check = grants.open_check();
    const std::string base = "https://pivra.app/";
    auto padded = [&](std::size_t length, char fill) { return base + std::string(length - base.size(), fill); };
    struct Case {
        std::string address;
        std::optional<std::string_view> refusal;
    };
    const Case cases[] = {
        {padded(shell::kMaxAddressLength, 'a'), std::nullopt},
        {padded(shell::kMaxAddressLength + 1, 'a'), shell::kAddressTooLong},
        {padded(50'000, 'a'), shell::kAddressTooLong},
        {padded(4'000'000, 'a'), shell::kAddressTooLong},
        {"ftp://" + std::string(shell::kMaxAddressLength - 6, 'a'), shell::kAddressNotAllowed},
        {"mailto:" + std::string(shell::kMaxAddressLength - 7, 'a'), std::nullopt},
        {"tel:" + std::string(shell::kMaxAddressLength - 5, '_') + "!", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto refusal = check.refusal(c.address);
        EXPECT_EQ(refusal.has_value(), c.refusal.has_value()) << c.address.size();
        if (refusal && c.refusal) {
            EXPECT_EQ(*refusal, *c.refusal) << c.address.size();
        }
    }
}

TEST(LinkOpener, APatternThatBacktracksElsewhereStaysLinear) {
    const shell::AddressCheck check("(a|a)*(a|a)*b");
    EXPECT_EQ(check.refusal(std::string(shell::kMaxAddressLength, 'a')), std::string(shell::kAddressNotAllowed));
    EXPECT_EQ(check.refusal(std::string(shell::kMaxAddressLength - 1, 'a') + "b"), std::nullopt);
}

TEST(LinkOpener, APatternThatDoesNotCompileIsNamed) {
    EXPECT_THROW(shell::AddressCheck("^(https://"), std::invalid_argument);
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
