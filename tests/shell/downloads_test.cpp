#include "shell/downloads.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

struct NameCase {
    std::string suggested;
    std::string clean;
};

TEST(DownloadName, KeepsOnlyACleanBaseName) {
    const NameCase cases[] = {
        {"pivra-capture-1700000000000.png", "pivra-capture-1700000000000.png"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\me\\report.pdf", "report.pdf"},
        {"..", "download"},
        {"", "download"},
        {"dir/", "download"},
        {" . hidden.txt", "hidden.txt"},
        {"a\nb\tc\x7f.txt", "abc.txt"},
        {"notes \xc3\xa9t\xc3\xa9.md", "notes \xc3\xa9t\xc3\xa9.md"},
        {"name.", "name."},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::clean_download_name(c.suggested), c.clean) << c.suggested;
}

TEST(DownloadName, LongNamesKeepTheirExtensionAndWholeCharacters) {
    std::string stem;
    for (int i = 0; i < 200; ++i) stem += "\xc3\xa9";  // 400 bytes of two-byte characters
    const std::string clean = shell::clean_download_name(stem + ".json");
    EXPECT_LE(clean.size(), 255u);
    EXPECT_EQ(clean.substr(clean.size() - 5), ".json");
    EXPECT_EQ((clean.size() - 5) % 2, 0u) << "a character was split";

    const std::string numbered = shell::numbered_download_name(clean, 12);
    EXPECT_LE(numbered.size(), 255u);
    EXPECT_EQ(numbered.substr(numbered.size() - 10), " (12).json");
}

TEST(DownloadName, NumbersGoBeforeTheExtension) {
    EXPECT_EQ(shell::numbered_download_name("a.png", 0), "a.png");
    EXPECT_EQ(shell::numbered_download_name("a.png", 1), "a (1).png");
    EXPECT_EQ(shell::numbered_download_name("archive.tar.gz", 2), "archive.tar (2).gz");
    EXPECT_EQ(shell::numbered_download_name("README", 3), "README (3)");
}

class ClaimFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pivra-downloads-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(ClaimFile, NeverTakesAnExistingFileOrFollowsALink) {
    { std::ofstream(folder_ / "a.png") << "first"; }
    std::filesystem::create_symlink("/tmp/pivra-nowhere", folder_ / "a (1).png");

    const auto claimed = shell::claim_download_file(folder_, "../a.png");
    ASSERT_TRUE(claimed.error.empty()) << claimed.error;
    EXPECT_EQ(claimed.path, folder_ / "a (2).png");
    EXPECT_EQ(std::filesystem::file_size(claimed.path), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(claimed.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::ifstream first(folder_ / "a.png");
    std::string text;
    first >> text;
    EXPECT_EQ(text, "first");
    EXPECT_FALSE(std::filesystem::exists("/tmp/pivra-nowhere"));
}

TEST_F(ClaimFile, SaysWhyWhenTheFolderIsMissing) {
    const auto claimed = shell::claim_download_file(folder_ / "missing", "a.png");
    EXPECT_TRUE(claimed.path.empty());
    EXPECT_FALSE(claimed.error.empty());
}

}  // namespace
