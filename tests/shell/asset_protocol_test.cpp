#include "shell/assets.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class FakeAssets final : public shell::AssetProvider {
public:
    explicit FakeAssets(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}

    std::optional<std::string> get(std::string_view key) const override {
        const auto found = files_.find(key);
        if (found == files_.end()) return std::nullopt;
        return found->second;
    }
    std::vector<std::string_view> keys() const override {
        std::vector<std::string_view> all;
        for (const auto& [key, bytes] : files_) all.push_back(key);
        return all;
    }
    std::span<const std::string_view> script_hashes() const override { return {}; }

private:
    std::map<std::string, std::string, std::less<>> files_;
};

const FakeAssets site{{
    {"/index.html", "<!doctype html>shell"},
    {"/auth.html", "<!doctype html>sign-in"},
    {"/app-icon.png", "\x89PNG-logo"},
    {"/assets/index-C7ZfyDV1.js", "console.log(1)"},
    {"/assets/index-C7ZfyDV1.js.map", "{}"},
    {"/assets/index-C7ZfyDV1.jsx", "jsx"},
    {"/docs/index.html", "docs"},
    {"/a,b c.txt", "comma"},
    {"/assets/caf\xC3\xA9.txt", "accent"},
    {"/x\xEF\xBF\xBD", "replaced"},
    {"/100%zz", "literal percent"},
}};

TEST(ResolveAsset, FindsTheFirstKeyOfPathThenHtmlThenIndexThenPageShell) {
    const struct {
        std::string_view request;
        std::string_view key;
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"//", "/index.html"},
        {"/index.html", "/index.html"},
        {"/dashboard", "/index.html"},
        {"/auth", "/auth.html"},
        {"auth", "/auth.html"},
        {"/auth.html", "/auth.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        // One trailing "/" is dropped, not two.
        {"/auth//", "/index.html"},
        {"/assets/index-C7ZfyDV1.js/", "/assets/index-C7ZfyDV1.js"},
        // Keys that are prefixes of each other, or share all but their last bytes.
        {"/assets/index-C7ZfyDV1.js", "/assets/index-C7ZfyDV1.js"},
        {"/assets/index-C7ZfyDV1.js.map", "/assets/index-C7ZfyDV1.js.map"},
        {"/assets/index-C7ZfyDV1.jsx", "/assets/index-C7ZfyDV1.jsx"},
        {"/assets/index-C7ZfyDV1", "/index.html"},
        {"/assets/index-C7ZfyDV1.j", "/index.html"},
        // Percent-decoding, with invalid UTF-8 becoming U+FFFD and a bad escape kept as is.
        {"/app%2Dicon.png", "/app-icon.png"},
        {"/app%2dicon.png", "/app-icon.png"},
        {"/a%2Cb%20c.txt", "/a,b c.txt"},
        {"/assets/caf%C3%A9.txt", "/assets/caf\xC3\xA9.txt"},
        {"/x%FF", "/x\xEF\xBF\xBD"},
        {"/100%zz", "/100%zz"},
        {"/100%2", "/index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "request \"" << c.request << "\"");
        const auto resolved = shell::resolve_asset(site, c.request);
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(resolved->key, c.key);
        EXPECT_EQ(resolved->body, *site.get(c.key));
    }
}

TEST(ResolveAsset, AnswersNothingOnlyWithoutThePageShell) {
    const FakeAssets no_shell{{{"/auth.html", "sign-in"}}};
    EXPECT_FALSE(shell::resolve_asset(no_shell, "/dashboard").has_value());
    EXPECT_EQ(shell::resolve_asset(no_shell, "/auth")->key, "/auth.html");
}

TEST(ResolveAsset, PagesGetInvalidUtf8ReplacedAndOtherFilesStayBytes) {
    // Each ill-formed part becomes one U+FFFD per maximal subpart, as browsers decode it.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string raw;
        std::string text;
    } cases[] = {
        {"plain \xE2\x82\xAC and \xF0\x9F\x98\x80", "plain \xE2\x82\xAC and \xF0\x9F\x98\x80"},
        {"cut \xE2\x82", "cut " + fffd},
        {"\xF0\x9F\x98"
         "A",
         fffd + "A"},
        {"\xC0\xAF", fffd + fffd},                        // overlong "/"
        {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\x80 \xFF", fffd + " " + fffd},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.raw));
        const FakeAssets files{{{"/index.html", c.raw}, {"/blob.bin", c.raw}}};
        EXPECT_EQ(shell::resolve_asset(files, "/")->body, c.text);
        EXPECT_EQ(shell::resolve_asset(files, "/blob.bin")->body, c.raw);
    }
}

TEST(ContentTypeFor, FollowsTheExtension) {
    const struct {
        std::string_view key;
        std::string_view type;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-C7ZfyDV1.js", "text/javascript"},
        {"/worker.mjs", "text/javascript"},
        {"/server.cjs", "text/javascript"},
        {"/server.cjs.map", "application/json"},
        {"/assets/index.css", "text/css"},
        {"/app-icon.png", "image/png"},
        {"/LOGO.PNG", "image/png"},
        {"/email.svg", "image/svg+xml"},
        {"/data.json", "application/json"},
        {"/robots.txt", "text/plain"},
        {"/sitemap.xml", "application/xml"},
        {"/photo.jpg", "image/jpeg"},
        {"/photo.jpeg", "image/jpeg"},
        {"/photo.webp", "image/webp"},
        {"/favicon.ico", "image/x-icon"},
        {"/font.woff2", "font/woff2"},
        {"/font.woff", "font/woff"},
        {"/module.wasm", "application/wasm"},
        {"/LICENSE", "application/octet-stream"},
        {"/archive.tar.gz", "application/octet-stream"},
        {"/assets.js/readme", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::content_type_for(c.key), c.type) << c.key;
    }
}

TEST(ResolveAsset, SetsTheContentTypeOfTheKeyThatMatched) {
    EXPECT_EQ(shell::resolve_asset(site, "/auth")->content_type, "text/html");
    EXPECT_EQ(shell::resolve_asset(site, "/assets/index-C7ZfyDV1.js/")->content_type, "text/javascript");
    EXPECT_EQ(shell::resolve_asset(site, "/missing.png")->content_type, "text/html");
}

}  // namespace
