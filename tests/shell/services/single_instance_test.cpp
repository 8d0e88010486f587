// The single-instance channel within one process: the first claim serves, later claims hand over.

#include "shell/services/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;
namespace si = shell::single_instance;
using shell::Handover;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pivra-instance-XXXXXX";
        root_ = mkdtemp(pattern);
        folder_ = root_ / "com.pivra.overlay";
        ASSERT_EQ(si::ensure_private_folder(folder_), std::nullopt);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Serves with the given peer check and collects what is delivered.
    std::unique_ptr<si::Listener> serve(si::PeerUid peer_uid = &si::socket_peer_uid) {
        si::Claim first = si::claim(folder_, {{"first"}, "/"});
        EXPECT_EQ(first.role, si::Claim::Role::primary);
        first.listener->serve(std::move(peer_uid), [this](Handover h) {
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(h));
            arrived_.notify_all();
        });
        return std::move(first.listener);
    }

    std::vector<Handover> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

    fs::path root_, folder_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Handover> received_;
};

TEST_F(SingleInstanceTest, ALaterClaimHandsItsArgumentsToTheFirst) {
    auto listener = serve();
    const Handover second{{"/usr/bin/pivra", "pivra://auth?id_token=abc"}, "/home/me/some dir"};
    si::Claim claim = si::claim(folder_, second);
    EXPECT_EQ(claim.role, si::Claim::Role::handed_over) << claim.error;
    si::Claim bare = si::claim(folder_, {{"pivra"}, ""});
    EXPECT_EQ(bare.role, si::Claim::Role::handed_over) << bare.error;

    // The sender is answered only after delivery, so both are here already.
    auto got = received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].args, second.args);
    EXPECT_EQ(got[0].cwd, second.cwd);
    EXPECT_EQ(got[1].args, std::vector<std::string>{"pivra"});
}

TEST_F(SingleInstanceTest, AnotherUsersHandOverIsRefused) {
    auto listener = serve([](int) -> std::optional<uid_t> { return ::getuid() + 1; });
    si::Claim claim = si::claim(folder_, {{"pivra", "pivra://x"}, "/"}, std::chrono::milliseconds(500));
    EXPECT_EQ(claim.role, si::Claim::Role::failed);
    EXPECT_TRUE(received().empty());
}

TEST_F(SingleInstanceTest, APeerWithoutCredentialsIsRefused) {
    auto listener = serve([](int) -> std::optional<uid_t> { return std::nullopt; });
    si::Claim claim = si::claim(folder_, {{"pivra"}, "/"}, std::chrono::milliseconds(500));
    EXPECT_EQ(claim.role, si::Claim::Role::failed);
    EXPECT_TRUE(received().empty());
}

// Raw messages on the socket, as another program of ours might send them.
TEST_F(SingleInstanceTest, MalformedMessagesAreDroppedAndServingGoesOn) {
    auto listener = serve();
    auto send_raw = [&](const std::string& bytes) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder_ / "instance.sock").c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char answer = 0;
        EXPECT_LE(::recv(fd, &answer, 1, 0), 0) << "a bad message must not be acknowledged";
        ::close(fd);
    };
    auto frame = [](const std::string& text, std::uint32_t size) {
        std::string header = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
        return header + text;
    };
    const std::string oversized(si::kMaxMessageBytes + 1, 'x');
    send_raw(frame(oversized, static_cast<std::uint32_t>(oversized.size())));
    send_raw(frame("", 0xffffffffu));
    send_raw(frame("{\"args\":[\"a\"]", 100));  // shorter than announced, then silence
    send_raw(frame("not json", 8));
    send_raw(frame("{\"args\":[\"a\"],\"cwd\":1}", 22));
    EXPECT_TRUE(received().empty());

    EXPECT_EQ(si::claim(folder_, {{"pivra"}, "/"}).role, si::Claim::Role::handed_over);
    EXPECT_EQ(received().size(), 1u);
}

TEST_F(SingleInstanceTest, AStaleSocketFromACrashIsReplaced) {
    {
        // A socket file nobody serves, as a killed instance leaves it.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder_ / "instance.sock").c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    auto listener = serve();
    EXPECT_EQ(si::claim(folder_, {{"pivra"}, "/"}).role, si::Claim::Role::handed_over);
    EXPECT_EQ(received().size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat((folder_ / "instance.sock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceTest, ALockHolderThatNeverServesEndsInFailure) {
    si::Claim first = si::claim(folder_, {{"first"}, "/"});
    ASSERT_EQ(first.role, si::Claim::Role::primary);  // holds the lock, serves nobody
    const auto start = std::chrono::steady_clock::now();
    si::Claim second = si::claim(folder_, {{"pivra"}, "/"}, std::chrono::milliseconds(300));
    EXPECT_EQ(second.role, si::Claim::Role::failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(SingleInstanceTest, AFolderTooDeepForASocketLeavesTheFirstRunningAlone) {
    const fs::path deep = root_ / std::string(120, 'd');
    ASSERT_EQ(si::ensure_private_folder(deep), std::nullopt);
    si::Claim claim = si::claim(deep, {{"pivra"}, "/"});
    EXPECT_EQ(claim.role, si::Claim::Role::unserved);
    EXPECT_FALSE(claim.error.empty());
}

TEST_F(SingleInstanceTest, TheLockPassesOnWhenTheFirstEnds) {
    serve().reset();
    EXPECT_EQ(si::claim(folder_, {{"pivra"}, "/"}).role, si::Claim::Role::primary);
}

TEST(SingleInstanceFolder, OnlyAPrivateFolderOfOursIsUsed) {
    char pattern[] = "/tmp/pivra-folder-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    EXPECT_EQ(si::ensure_private_folder(root / "fresh"), std::nullopt);
    EXPECT_EQ(fs::status(root / "fresh").permissions() & fs::perms::all, fs::perms::owner_all);

    fs::create_directory(root / "open");
    fs::permissions(root / "open", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    EXPECT_NE(si::ensure_private_folder(root / "open"), std::nullopt);

    fs::create_symlink(root / "fresh", root / "link");
    EXPECT_NE(si::ensure_private_folder(root / "link"), std::nullopt);

    std::ofstream(root / "file") << "x";
    EXPECT_NE(si::ensure_private_folder(root / "file"), std::nullopt);

    if (::getuid() == 0) {
        fs::create_directory(root / "theirs");
        ASSERT_EQ(::chown((root / "theirs").c_str(), 65534, 65534), 0);
        ::chmod((root / "theirs").c_str(), 0700);
        EXPECT_NE(si::ensure_private_folder(root / "theirs"), std::nullopt);
    }
    fs::remove_all(root);
}

TEST(SingleInstanceFolder, IsNamedFromTheIdentifier) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(si::runtime_folder("com.pivra.overlay"), fs::path("/run/user/1000/com.pivra.overlay"));
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(si::runtime_folder("com.pivra.overlay").filename(),
              "com.pivra.overlay-" + std::to_string(::getuid()));
    if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(SingleInstanceMessage, OnlyTheExactShapeIsAccepted) {
    const Handover sample{{"/bin/pivra", "pivra://a?b=\"c\""}, "/home/x"};
    auto back = si::decode(si::encode(sample));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->args, sample.args);
    EXPECT_EQ(back->cwd, sample.cwd);

    for (const char* text : {
             "", "null", "[]", "{}", "{\"args\":[],\"cwd\":\"/\"}", "{\"args\":[\"a\"]}", "{\"cwd\":\"/\"}",
             "{\"args\":\"a\",\"cwd\":\"/\"}", "{\"args\":[\"a\",1],\"cwd\":\"/\"}", "{\"args\":[\"a\"],\"cwd\":null}",
             "{\"args\":[\"a\"],\"cwd\":\"/\",\"extra\":1}", "{\"args\":[\"a\"],\"cwd\":\"/\"} trailing",
             "{\"args\":[\"\xff\"],\"cwd\":\"/\"}",
         })
        EXPECT_FALSE(si::decode(text)) << text;
}

}  // namespace
