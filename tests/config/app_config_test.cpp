// Checks on the real config/app.json that a hand edit could break without the build noticing.

#include <pivra/app_config.hpp>

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace {

std::optional<std::string> base64_decode(std::string_view text) {
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

TEST(AppConfig, UpdaterKeyIsAMinisignPublicKeyFile) {
    const std::string_view pubkey = pivra::config::updater_pubkey;
    EXPECT_EQ(pubkey.size(), 152u);
    const auto file = base64_decode(pubkey);
    ASSERT_TRUE(file.has_value());

    const std::string prefix = "untrusted comment: minisign public key ";
    ASSERT_TRUE(file->starts_with(prefix)) << *file;
    const std::size_t newline = file->find('\n');
    ASSERT_NE(newline, std::string::npos);
    const std::string comment_id = file->substr(prefix.size(), newline - prefix.size());
    const std::string key_line = file->substr(newline + 1);
    ASSERT_TRUE(key_line.ends_with('\n'));
    EXPECT_EQ(key_line.find('\n'), key_line.size() - 1);

    const auto key = base64_decode(std::string_view(key_line).substr(0, key_line.size() - 1));
    ASSERT_TRUE(key.has_value());
    ASSERT_EQ(key->size(), 2u + 8u + 32u);
    EXPECT_EQ(key->substr(0, 2), "Ed");

    // The comment names the key id read as a little-endian number, in upper-case hex.
    std::string id_hex;
    for (int i = 9; i >= 2; --i) {
        static constexpr char digits[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>((*key)[static_cast<std::size_t>(i)]);
        id_hex += digits[byte >> 4];
        id_hex += digits[byte & 0xF];
    }
    EXPECT_EQ(comment_id, id_hex);
}

TEST(AppConfig, UpdateEndpointsAreHttpsWithTheFeedQuery) {
    ASSERT_FALSE(pivra::config::updater_endpoints.empty());
    for (std::string_view endpoint : pivra::config::updater_endpoints) {
        EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
        EXPECT_TRUE(
            endpoint.ends_with("/api/update?target={{target}}&arch={{arch}}&current_version={{current_version}}"))
            << endpoint;
    }
}

TEST(AppConfig, UserAgentNamesTheDesktopBrowser) {
    const std::string_view agent = pivra::config::main_window.user_agent;
    EXPECT_EQ(agent.size(), 111u);
    EXPECT_TRUE(agent.starts_with("Mozilla/5.0 (Windows NT 10.0; Win64; x64) "));
    EXPECT_TRUE(std::all_of(agent.begin(), agent.end(), [](unsigned char c) { return std::isprint(c) != 0; }));
}

}  // namespace
