// The asset table generated from tests/fixtures/dist, read back through the real provider.

#include "assets/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "asset_table.hpp"  // the fixture's generated table, to look at how it is stored

namespace fixture_table {
namespace {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wconversion"
#include "asset_lookup.inc"
#pragma GCC diagnostic pop
}  // namespace
}  // namespace fixture_table

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// "/" + relative path -> contents, for every file of the fixture folder that the program carries:
// all but the web host's pre-rendered site.
std::map<std::string, std::string> fixture_files() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(PIVRA_FIXTURE_DIST)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), PIVRA_FIXTURE_DIST).generic_string();
        if (relative == "site.html") continue;
        files.emplace("/" + relative, read_file(entry.path()));
    }
    return files;
}

TEST(EmbeddedAssets, EveryFileRoundTripsUnderItsKey) {
    const auto files = fixture_files();
    ASSERT_GE(files.size(), 10u);
    const auto& assets = pivra::embedded_assets();

    std::set<std::string> keys;
    for (std::string_view key : assets.keys()) keys.emplace(key);
    std::set<std::string> expected;
    for (const auto& [key, bytes] : files) expected.insert(key);
    EXPECT_EQ(keys, expected);

    for (const auto& [key, bytes] : files) {
        const auto got = assets.get(key);
        ASSERT_TRUE(got.has_value()) << key;
        EXPECT_EQ(*got, bytes) << key;
    }
}

TEST(EmbeddedAssets, AnswersNothingForKeysItDoesNotHave) {
    const auto& assets = pivra::embedded_assets();
    for (std::string_view key :
         {"", "/", "index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "/assets/index-C7ZfyDV1",
          "/assets/index-C7ZfyDV1.js.ma", "/assets/index-C7ZfyDV1.js.mapx", "/site.html"}) {
        EXPECT_FALSE(assets.get(key).has_value()) << key;
    }
    // The lookup takes a length, so bytes past it (or an embedded NUL) are not part of the key.
    const std::string with_nul("/index.html\0", 12);
    EXPECT_FALSE(assets.get(with_nul).has_value());
    EXPECT_TRUE(assets.get(std::string_view("/index.html.extra", 11)).has_value());
}

TEST(EmbeddedAssets, IdenticalFilesShareOneStoredCopy) {
    const auto* logo = fixture_table::AssetTable::lookup("/app-icon.png", 13);
    const std::string hashed_name = "/assets/app-icon-CHkadqEM.png";
    const auto* hashed = fixture_table::AssetTable::lookup(hashed_name.data(), hashed_name.size());
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(hashed, nullptr);
    EXPECT_EQ(logo->offset, hashed->offset);
    EXPECT_EQ(logo->stored_size, hashed->stored_size);
    EXPECT_EQ(pivra::embedded_assets().get("/app-icon.png"), pivra::embedded_assets().get(hashed_name));

    // The blob is exactly the distinct copies laid end to end: nothing is stored twice.
    std::map<std::uint32_t, std::uint32_t> copies;  // offset -> stored size
    for (const auto& entry : fixture_table::asset_words) {
        if (entry.name[0] != '\0') copies.emplace(entry.offset, entry.stored_size);
    }
    std::size_t next = 0;
    for (const auto& [offset, size] : copies) {
        EXPECT_EQ(offset, next);
        next = offset + size;
    }
    EXPECT_EQ(next, pivra::generated::asset_blob_size);
    EXPECT_LT(copies.size(), fixture_files().size());
}

TEST(EmbeddedAssets, ListsTheHashOfEveryScript) {
    const auto hashes = pivra::embedded_assets().script_hashes();
    // Computed independently: openssl dgst -sha256 -binary <file> | base64
    const std::multiset<std::string_view> expected{
        "'sha256-1LE+AH8cawAuvIsPZjUdCbaG7a0fMDEb60VONxoFRfc='",  // assets/index-C7ZfyDV1.js
        "'sha256-edJkYtcp2l1g1emilltTVOUcZlPAT+Aiknhrliu+y34='",  // assets/vendor-Dx9aQ2Lm.js
    };
    EXPECT_EQ(std::multiset<std::string_view>(hashes.begin(), hashes.end()), expected);
}

TEST(EmbeddedAssets, ResolvesRequestsThroughTheRealTable) {
    const auto& assets = pivra::embedded_assets();
    const auto files = fixture_files();
    const struct {
        std::string_view request;
        std::string_view key;
    } cases[] = {
        {"/", "/index.html"},
        {"/dashboard", "/index.html"},
        {"/auth", "/auth.html"},
        {"/docs/", "/docs/index.html"},
        {"/app%2Dicon.png", "/app-icon.png"},
        {"/assets/caf%C3%A9.txt", "/assets/caf\xC3\xA9.txt"},
        {"/a%2Cb%20c.txt", "/a,b c.txt"},
        {"/empty.txt", "/empty.txt"},
    };
    for (const auto& c : cases) {
        const auto resolved = shell::resolve_asset(assets, c.request);
        ASSERT_TRUE(resolved.has_value()) << c.request;
        EXPECT_EQ(resolved->key, c.key) << c.request;
        EXPECT_EQ(resolved->body, files.at(std::string(c.key))) << c.request;
    }
}

TEST(DefaultIcon, IsTheConfiguredPngByteForByte) {
    const auto icon = pivra::default_icon_png();
    const std::string expected = read_file(PIVRA_FIXTURE_ICON);
    ASSERT_EQ(icon.size(), expected.size());
    EXPECT_EQ(std::memcmp(icon.data(), expected.data(), icon.size()), 0);
    EXPECT_EQ(std::memcmp(icon.data(), "\x89PNG\r\n\x1a\n", 8), 0);
}

}  // namespace
