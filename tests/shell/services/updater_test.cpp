// The updater against the local feed stand-in (tests/stand-ins/update_feed.py on 127.0.0.1), with
// keys and signatures that minisign makes for each run: what it refuses, and that a refusal
// leaves the executable and its folder as they were; what it installs; and a program that
// replaces itself while it runs.

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <pivra/app_config.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "shell/services/updater_engine.hpp"
#include "stand-ins/update_feed.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = shell::updater;
using common::Json;

using stand_in::read_file;

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct FileId {
    ino_t inode;
    unsigned mode;
    std::string bytes;
    bool operator==(const FileId&) const = default;
};

FileId identify(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_ino, st.st_mode & 07777u, read_file(path)};
}

std::vector<std::string> staging_files(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(up::kStagingPrefix)) found.push_back(entry.path().filename());
    return found;
}

class UpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/pivra-updater-XXXXXX";
        root_ = ::mkdtemp(pattern);
        feed_ = root_ / "feed";
        app_ = root_ / "app";
        fs::create_directories(feed_);
        fs::create_directories(app_);
        ours_ = stand_in::KeyPair::make(root_, "ours");
        other_ = stand_in::KeyPair::make(root_, "other");
        feed_server_ = std::make_unique<stand_in::UpdateFeed>(PIVRA_UPDATE_FEED_STAND_IN, feed_);
        base_ = feed_server_->base();
    }

    static void TearDownTestSuite() {
        feed_server_.reset();
        fs::remove_all(root_);
    }

    void SetUp() override {
        fs::remove(feed_ / "feed.json");
        fs::remove(feed_ / "feed.status");
        fs::remove(feed_ / "queries.log");
    }

    static std::string sign(const fs::path& file, const stand_in::KeyPair& key, const std::string& comment,
                            bool legacy = false) {
        return key.sign(file, comment, legacy);
    }

    static void serve_feed(const std::string& version, const std::string& url, const std::string& signature,
                           const std::string& platform = "linux-x86_64") {
        Json feed = {{"version", version},
                     {"notes", "Fixes"},
                     {"pub_date", "2026-12-01T00:00:00Z"},
                     {"platforms", {{platform, {{"url", url}, {"signature", signature}}}}}};
        write_file(feed_ / "feed.json", feed.dump());
    }

    static up::Settings settings(const std::string& version = "0.2.40") {
        up::Settings s;
        s.endpoints = {base_ + "/api/update?target={{target}}&arch={{arch}}&current_version={{current_version}}"};
        s.pubkey = ours_.setting;
        s.current_version = version;
        s.executable = app_ / "pivra";
        return s;
    }

    // A fresh executable to replace: another program's bytes, with a mode of its own.
    static FileId fresh_executable() {
        fs::copy_file("/usr/bin/false", app_ / "pivra", fs::copy_options::overwrite_existing);
        fs::permissions(app_ / "pivra", static_cast<fs::perms>(0751));
        return identify(app_ / "pivra");
    }

    static inline fs::path root_, feed_, app_;
    static inline stand_in::KeyPair ours_, other_;
    static inline std::unique_ptr<stand_in::UpdateFeed> feed_server_;
    static inline std::string base_;
};

// Events of one download, as the page would receive them.
struct Recorded {
    std::vector<Json> events;
    up::ProgressEvents sink{[this](Json e) { events.push_back(std::move(e)); }};
};

TEST_F(UpdaterTest, RefusesEveryForgeryAndFaultAndLeavesTheProgramAsItWas) {
    const std::string payload = read_file("/usr/bin/true");
    write_file(feed_ / "payload", payload);
    std::string changed = payload;
    changed[changed.size() / 2] ^= 0x01;
    write_file(feed_ / "changed", changed);
    write_file(feed_ / "notes.txt", "release notes, not a program\n");
    const std::string good_comment = "version:0.3.0 platform:linux-x86_64";
    const std::string good = sign(feed_ / "payload", ours_, good_comment);

    // The signature with its key id replaced by ours.
    auto with_our_key_id = [](std::string sig) {
        auto lines_at = sig.find('\n') + 1;
        auto end = sig.find('\n', lines_at);
        auto bytes = *common::base64_decode(sig.substr(lines_at, end - lines_at));
        auto key_line = read_file(ours_.public_file);
        auto key = *common::base64_decode(key_line.substr(key_line.find('\n') + 1, 56));
        std::copy(key.begin() + 2, key.begin() + 10, bytes.begin() + 2);
        return sig.replace(lines_at, end - lines_at, common::base64_encode(bytes));
    };
    auto with_comment = [](std::string sig, const std::string& comment) {
        auto at = sig.find("\ntrusted comment: ") + 18;
        return sig.replace(at, sig.find('\n', at) - at, comment);
    };

    struct Case {
        const char* name;
        std::string version, url, signature;
        std::string error;  // empty: the check answers null
    };
    const std::vector<Case> cases = {
        {"changed byte", "0.3.0", base_ + "/files/changed", good, "the downloaded update does not match its signature"},
        {"another key under our key id", "0.3.0", base_ + "/files/payload",
         with_our_key_id(sign(feed_ / "payload", other_, good_comment)),
         "the update's signature was not made with the update key"},
        {"key id mismatch", "0.3.0", base_ + "/files/payload", sign(feed_ / "payload", other_, good_comment),
         "the update is signed with another key"},
        {"edited trusted comment", "0.3.0", base_ + "/files/payload",
         with_comment(good, "version:0.3.0 platform:linux-x86_64 channel:beta"),
         "the update's trusted comment has been changed since it was signed"},
        {"entry not newer", "0.2.40", base_ + "/files/payload",
         sign(feed_ / "payload", ours_, "version:0.2.40 platform:linux-x86_64"), ""},
        {"older signed build under a newer entry", "0.3.0", base_ + "/files/payload",
         sign(feed_ / "payload", ours_, "version:0.2.1 platform:linux-x86_64"),
         "the update is signed as version \"0.2.1\", not 0.3.0"},
        {"another platform", "0.3.0", base_ + "/files/payload",
         sign(feed_ / "payload", ours_, "version:0.3.0 platform:linux-aarch64"),
         "the update is signed for the platform \"linux-aarch64\", not linux-x86_64"},
        {"not an executable", "0.3.0", base_ + "/files/notes.txt", sign(feed_ / "notes.txt", ours_, good_comment),
         "the update is not a program for this machine"},
        {"cut-off download", "0.3.0", base_ + "/cut/payload", good, "the update's download was cut off"},
        {"length above the cap", "0.3.0", base_ + "/huge", good, "the update is larger than 512 MiB"},
        {"redirect to plain http", "0.3.0", base_ + "/redirect?to=http%3A%2F%2F192.0.2.1%2Fpayload", good,
         "refused a redirect to plain http on a host that is not this machine"},
        {"plain http to another host", "0.3.0", "http://192.0.2.1/payload", good,
         "refused plain http to a host that is not this machine"},
    };

    const up::Updater updater(settings());
    const FileId before = fresh_executable();
    // What an interrupted run left goes with the first download.
    write_file(app_ / ".pivra-update-0123456789abcdef", "half a download");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve_feed(c.version, c.url, c.signature);
        std::optional<up::Release> release;
        ASSERT_NO_THROW(release = updater.check({}));
        if (c.error.empty()) {
            EXPECT_FALSE(release);
            continue;
        }
        ASSERT_TRUE(release);
        Recorded recorded;
        try {
            auto staged = updater.download(*release, recorded.sink);
            updater.install(*staged);
            ADD_FAILURE() << "installed";
        } catch (const up::UpdateError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
        }
        EXPECT_EQ(identify(app_ / "pivra"), before);
        EXPECT_EQ(staging_files(app_), std::vector<std::string>{});
    }

    // The same updater then installs valid "ED" and legacy "Ed" signatures.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "Ed" : "ED");
        const FileId old = fresh_executable();
        serve_feed("0.3.0", base_ + "/files/payload", sign(feed_ / "payload", ours_, good_comment, legacy));
        auto release = updater.check({});
        ASSERT_TRUE(release);
        EXPECT_EQ(release->body, "Fixes");
        Recorded recorded;
        auto staged = updater.download(*release, recorded.sink);
        updater.install(*staged);
        const FileId now = identify(app_ / "pivra");
        EXPECT_EQ(now.bytes, payload);
        EXPECT_EQ(now.mode, old.mode);
        EXPECT_NE(now.inode, old.inode);
        EXPECT_EQ(staging_files(app_), std::vector<std::string>{});

        ASSERT_GE(recorded.events.size(), 2u);
        EXPECT_EQ(recorded.events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", payload.size()}}}}));
        EXPECT_EQ(recorded.events.back(), (Json{{"event", "Finished"}}));
        std::uint64_t sum = 0;
        for (std::size_t i = 1; i + 1 < recorded.events.size(); ++i) {
            EXPECT_EQ(recorded.events[i]["event"], "Progress");
            sum += recorded.events[i]["data"]["chunkLength"].get<std::uint64_t>();
        }
        EXPECT_EQ(sum, payload.size());
    }
}

// A server that sends two bytes a second never stalls, and would keep the download (and every later
// one) for ever: the download ends at its deadline, leaves nothing behind, and the next one runs.
TEST_F(UpdaterTest, ADownloadThatTricklesEndsAtItsDeadline) {
    const std::string payload = read_file("/usr/bin/true");
    write_file(feed_ / "payload", payload);
    const std::string signature = sign(feed_ / "payload", ours_, "version:0.3.0 platform:linux-x86_64");
    up::Settings slow = settings();
    slow.limits.download_time = std::chrono::seconds(2);
    const up::Updater updater(std::move(slow));
    fresh_executable();
    for (const char* url : {"/trickle/payload", "/redirect?to=%2Ftrickle%2Fpayload"}) {
        SCOPED_TRACE(url);
        serve_feed("0.3.0", base_ + url, signature);
        auto release = updater.check({});
        ASSERT_TRUE(release);
        Recorded recorded;
        const auto started = std::chrono::steady_clock::now();
        try {
            updater.download(*release, recorded.sink);
            ADD_FAILURE() << "downloaded";
        } catch (const up::UpdateError& e) {
            EXPECT_EQ(std::string(e.what()), "the update's download did not finish within 2 s");
        }
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, std::chrono::seconds(2));
        EXPECT_LT(took, std::chrono::seconds(20));  // the stall limit (30 s) never came into it
        EXPECT_EQ(staging_files(app_), std::vector<std::string>{});
    }
    serve_feed("0.3.0", base_ + "/files/payload", signature);
    auto release = updater.check({});
    ASSERT_TRUE(release);
    Recorded recorded;
    EXPECT_NO_THROW(updater.download(*release, recorded.sink));
}

TEST(UpdaterLimits, DurationsAreNamedAsTheErrorsSayThem) {
    EXPECT_EQ(up::duration_text(std::chrono::minutes(30)), "30 minutes");
    EXPECT_EQ(up::duration_text(std::chrono::minutes(1)), "1 minute");
    EXPECT_EQ(up::duration_text(std::chrono::seconds(90)), "90 s");
    EXPECT_EQ(up::duration_text(std::chrono::milliseconds(1500)), "1500 ms");
}

TEST_F(UpdaterTest, ChecksTheFeedWithinItsLimits) {
    // The configured address, on the stand-in's host: the query names this build and platform.
    std::string endpoint(pivra::config::updater_endpoints[0]);
    endpoint = base_ + endpoint.substr(endpoint.find("/api/update"));
    up::Settings s = settings(std::string(pivra::config::version));
    s.endpoints = {endpoint};
    const up::Updater updater(s);
    EXPECT_EQ(updater.check({{"Authorization", "Bearer t"}}), std::nullopt);  // 204
    EXPECT_EQ(read_file(feed_ / "queries.log"), "target=linux&arch=x86_64&current_version=0.2.40\n");

    struct Case {
        const char* name;
        std::string body;
        int status;
        std::string error;  // empty: the check answers null
    };
    const std::string entry = R"({"linux-x86_64": {"url": "https://example.org/p", "signature": "s"}})";
    const std::vector<Case> cases = {
        {"not newer", R"({"version": "0.2.40", "platforms": )" + entry + "}", 200, ""},
        {"pre-release of the running version", R"({"version": "0.2.40-rc.1", "platforms": )" + entry + "}", 200, ""},
        {"no entry for this platform",
         R"({"version": "0.3.0", "platforms": {"windows-x86_64": {"url": "https://example.org/p", "signature": "s"}}})",
         200, ""},
        {"not JSON", "<html>", 200, "the update feed's reply is not a JSON object"},
        {"version not semantic", R"({"version": "v0.3", "platforms": {}})", 200,
         "the update feed's version \"v0.3\" is not a semantic version"},
        {"entry without a url", R"({"version": "0.3.0", "platforms": {"linux-x86_64": {"signature": "s"}}})", 200,
         "the update feed's entry for linux-x86_64 has no `url` text"},
        {"server error", "{}", 500, "the update feed answered with status 500"},
        {"reply above 64 KiB", std::string(64 * 1024 + 1, ' '), 200, "the update feed's reply is larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(feed_ / "feed.json", c.body);
        write_file(feed_ / "feed.status", std::to_string(c.status));
        try {
            EXPECT_EQ(updater.check({}), std::nullopt);
            EXPECT_EQ(c.error, "");
        } catch (const up::UpdateError& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }

    // A newer pre-release is offered, with what the page is answered.
    write_file(feed_ / "feed.status", "200");
    write_file(feed_ / "feed.json", R"({"version": "0.2.41-beta.2", "notes": "n", "platforms": )" + entry + "}");
    auto release = updater.check({});
    ASSERT_TRUE(release);
    EXPECT_EQ(up::check_answer(7, *release, "0.2.40"),
              (Json{{"rid", 7},
                    {"version", "0.2.41-beta.2"},
                    {"current_version", "0.2.40"},
                    {"date", nullptr},
                    {"body", "n"},
                    {"raw_json", Json::parse(read_file(feed_ / "feed.json"))}}));

    // Headers that could add lines of their own are refused before anything is asked.
    fs::remove(feed_ / "queries.log");
    for (up::Headers bad :
         {up::Headers{{"X-A", "1\r\nHost: evil"}}, up::Headers{{"X-A\n", "1"}}, up::Headers{{"X-A: b", "1"}}}) {
        EXPECT_THROW(updater.check(bad), up::UpdateError);
    }
    EXPECT_FALSE(fs::exists(feed_ / "queries.log"));
}

TEST_F(UpdaterTest, AKeyThatDoesNotParseRefusesEveryCall) {
    up::Settings s = settings();
    s.pubkey = common::base64_encode(std::vector<unsigned char>{'n', 'o', 'p', 'e'});
    const up::Updater updater(s);
    serve_feed("0.3.0", base_ + "/files/payload", "sig");
    EXPECT_THROW(updater.check({}), up::UpdateError);
    EXPECT_FALSE(fs::exists(feed_ / "queries.log"));
    up::Release release{"0.3.0", {}, {}, base_ + "/files/payload", "sig", {}};
    Recorded recorded;
    EXPECT_THROW(updater.download(release, recorded.sink), up::UpdateError);
    EXPECT_TRUE(recorded.events.empty());
}

TEST_F(UpdaterTest, AProgramReplacesItselfWhileRunningAndRestartsAsTheNewVersion) {
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    fs::copy_file(PIVRA_UPDATE_PROBE_OLD, bin / "probe", fs::copy_options::overwrite_existing);
    fs::copy_file(PIVRA_UPDATE_PROBE_NEW, feed_ / "probe-0.0.2", fs::copy_options::overwrite_existing);
    serve_feed("0.0.2", base_ + "/files/probe-0.0.2",
               sign(feed_ / "probe-0.0.2", ours_, "version:0.0.2 platform:linux-x86_64"));

    auto [status, out] = stand_in::run({(bin / "probe").string(), settings().endpoints[0], ours_.setting});
    EXPECT_EQ(out, "running 0.0.2\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(bin / "probe"), read_file(PIVRA_UPDATE_PROBE_NEW));
    EXPECT_EQ(staging_files(bin), std::vector<std::string>{});
}

TEST(UpdaterKey, TheConfiguredKeyParsesAndItsIdMatchesItsComment) {
    const auto key = up::parse_public_key(pivra::config::updater_pubkey);
    EXPECT_EQ(key.comment, "minisign public key " + up::key_id_hex(key.id));
}

TEST(UpdaterVersions, SemanticVersionPrecedence) {
    // Each is lower than the next.
    const char* ordered[] = {"0.2.9",         "0.2.40-alpha",   "0.2.40-alpha.1", "0.2.40-alpha.beta",
                             "0.2.40-beta.2", "0.2.40-beta.11", "0.2.40-rc.1",    "0.2.40",
                             "0.2.41",        "0.10.0",         "1.0.0",          "18446744073709551615.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        auto a = up::parse_version(ordered[i]), b = up::parse_version(ordered[i + 1]);
        ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
        EXPECT_LT(up::compare(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(up::compare(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
    }
    EXPECT_EQ(up::compare(*up::parse_version("1.0.0+build.5"), *up::parse_version("1.0.0")), 0);
    for (const char* bad : {"", "1", "1.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "1.0.0+",
                            "18446744073709551616.0.0", "1.0.0 "})
        EXPECT_FALSE(up::parse_version(bad)) << bad;
}

}  // namespace
