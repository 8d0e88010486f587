// Which launches carry a deep link, and the URL form it is kept in.

#include "shell/services/deep_link.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LaunchDeepLink, OnlyOneArgumentWithAConfiguredSchemeCounts) {
    const std::vector<std::string> schemes = {"pivra"};
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> link;
    };
    const std::vector<Case> cases = {
        {{"pivra", "pivra://auth?id_token=eyJ.abc-_"}, "pivra://auth?id_token=eyJ.abc-_"},
        {{"pivra", "PIVRA://auth?x=1 2"}, "pivra://auth?x=1%202"},
        {{"pivra", "pivra://auth?id_token=t", "--extra"}, std::nullopt},
        {{"pivra", "--flag", "pivra://auth?id_token=t"}, std::nullopt},
        {{"pivra", "https://example.com"}, std::nullopt},
        {{"pivra", "pivra-app://localhost/"}, std::nullopt},
        {{"pivra", "pivra://a%zz"}, std::nullopt},
        {{"pivra", "pivra://host with blank/"}, std::nullopt},
        {{"pivra", ""}, std::nullopt},
        {{"pivra"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::launch_deep_link(c.args, schemes), c.link) << ::testing::PrintToString(c.args);
}

}  // namespace
