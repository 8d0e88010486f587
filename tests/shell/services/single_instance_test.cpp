// The single-instance channel within one process: the first claim serves, later claims hand over.

#include "shell/services/single_instance.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/xdg.hpp"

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

// Raw connections of our own user that stay silent, or stop halfway, each wait on their own deadline:
// the start that comes after them is served at once.
TEST_F(SingleInstanceTest, SilentConnectionsHoldNoOtherStart) {
    auto listener = serve();
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder_ / "instance.sock").c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (i % 2) ::send(fd, "\0\0\0\x20{\"args\"", 12, MSG_NOSIGNAL);  // half a message
        silent.push_back(fd);
    }
    const auto start = std::chrono::steady_clock::now();
    si::Claim later = si::claim(folder_, {{"pivra", "pivra://later"}, "/"});
    EXPECT_EQ(later.role, si::Claim::Role::handed_over) << later.error;
    // Served one by one, the silent ones would take their 2 s each first.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].args[1], "pivra://later");
    for (int fd : silent) ::close(fd);
}

// An instance that is ending takes no more hand-overs: whoever waits for an answer is told so, and
// a start made meanwhile waits for the lock and becomes the first instance itself.
TEST_F(SingleInstanceTest, AStartDuringTheEndBecomesTheFirstInstance) {
    auto listener = serve();
    const int waiting = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder_ / "instance.sock").c_str());
    ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    listener->stop();
    char answer = 0;
    EXPECT_EQ(::recv(waiting, &answer, 1, 0), 1);
    EXPECT_EQ(answer, 'q');
    ::close(waiting);
    EXPECT_FALSE(fs::exists(folder_ / "instance.sock"));

    si::Claim later;
    std::thread start([&] { later = si::claim(folder_, {{"pivra", "pivra://later"}, "/"}); });
    // Let the start try while the ending instance still holds its lock (it saves its last notes).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    listener.reset();  // the process ends: its lock goes
    start.join();
    EXPECT_EQ(later.role, si::Claim::Role::primary) << later.error;
    EXPECT_TRUE(received().empty());
    // And it serves the starts after it.
    later.listener->serve(&si::socket_peer_uid, [](Handover) {});
    EXPECT_EQ(si::claim(folder_, {{"pivra"}, "/"}).role, si::Claim::Role::handed_over);
}

// While an end may still be held back (the pages flush), a start is turned away as by an ending
// program and keeps trying: held back, the program takes it; going ahead, the start takes over.
TEST_F(SingleInstanceTest, AStartWhileAnEndMayBeHeldBackIsNeverLost) {
    auto listener = serve();
    listener->decline(true);
    si::Claim held;
    std::thread start([&] { held = si::claim(folder_, {{"pivra", "pivra://held"}, "/"}); });
    // The start tries meanwhile (it passes whenever it tries, so the pause only gives it a chance).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(received().empty());
    listener->decline(false);  // the end was held back
    start.join();
    EXPECT_EQ(held.role, si::Claim::Role::handed_over) << held.error;
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].args[1], "pivra://held");

    listener->decline(true);
    si::Claim later;
    std::thread again([&] { later = si::claim(folder_, {{"pivra", "pivra://later"}, "/"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    listener->stop();  // the end went ahead
    listener.reset();
    again.join();
    EXPECT_EQ(later.role, si::Claim::Role::primary) << later.error;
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

TEST_F(SingleInstanceTest, TheSizeLimitBindsOnlyAHandOver) {
    const std::vector<std::string> oversized{"pivra", std::string(si::kMaxMessageBytes, 'x')};
    si::Claim first = si::claim(folder_, {oversized, "/"});
    EXPECT_EQ(first.role, si::Claim::Role::primary) << first.error;
    first.listener->serve(&si::socket_peer_uid, [this](Handover h) {
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(h));
    });
    struct Case {
        std::vector<std::string> args;
        si::Claim::Role role;
    };
    const Case cases[] = {
        {{"pivra", std::string(si::kMaxMessageBytes / 2, 'y')}, si::Claim::Role::handed_over},
        {oversized, si::Claim::Role::failed},
        {{"pivra", std::string(4 * si::kMaxMessageBytes, 'z')}, si::Claim::Role::failed},
    };
    for (const Case& c : cases) {
        si::Claim later = si::claim(folder_, {c.args, "/"});
        EXPECT_EQ(later.role, c.role) << c.args[1].size();
        if (c.role == si::Claim::Role::failed) {
            EXPECT_EQ(later.error, "the argument list is too long to hand over");
        }
    }
    EXPECT_EQ(received().size(), 1u);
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
    EXPECT_EQ(si::runtime_folder("com.pivra.overlay").filename(), "com.pivra.overlay-" + std::to_string(::getuid()));
    if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(SingleInstanceMessage, OnlyTheExactShapeIsAccepted) {
    const Handover sample{{"/bin/pivra", "pivra://a?b=\"c\""}, "/home/x"};
    auto back = si::decode(si::encode(sample));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->args, sample.args);
    EXPECT_EQ(back->cwd, sample.cwd);

    for (const char* text : {
             "",
             "null",
             "[]",
             "{}",
             "{\"args\":[],\"cwd\":\"/\"}",
             "{\"args\":[\"a\"]}",
             "{\"cwd\":\"/\"}",
             "{\"args\":\"a\",\"cwd\":\"/\"}",
             "{\"args\":[\"a\",1],\"cwd\":\"/\"}",
             "{\"args\":[\"a\"],\"cwd\":null}",
             "{\"args\":[\"a\"],\"cwd\":\"/\",\"extra\":1}",
             "{\"args\":[\"a\"],\"cwd\":\"/\"} trailing",
             "{\"args\":[\"\xff\"],\"cwd\":\"/\"}",
         })
        EXPECT_FALSE(si::decode(text)) << text;
}

}  // namespace

namespace user_home {

// A user id with no entry in the user database, so nothing names a home for it.
constexpr uid_t kStranger = 54321;

enum class Outcome { own_folder, refused };

// Runs user_home() with HOME and XDG_DATA_HOME empty in a child that has become the stranger, with
// the temporary directory at `temp`; answers whether it got a private folder of the stranger's
// under `temp` (and the data home inside it), or a refusal.
std::optional<Outcome> as_stranger(const fs::path& temp) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(kStranger) != 0 || ::setuid(kStranger) != 0) ::_exit(9);
        ::setenv("TMPDIR", temp.c_str(), 1);
        ::setenv("HOME", "", 1);
        ::setenv("XDG_DATA_HOME", "", 1);
        try {
            const fs::path home = platform::user_home();
            struct stat info {};
            const bool own = home == temp / ("home-" + std::to_string(kStranger)) &&
                             ::lstat(home.c_str(), &info) == 0 && info.st_uid == kStranger &&
                             (info.st_mode & 0777) == 0700 && platform::user_data_home() == home / ".local/share";
            ::_exit(own ? 0 : 8);
        } catch (const std::runtime_error& e) {
            ::_exit(std::string(e.what()).starts_with("no home folder of the user's own: ") ? 1 : 7);
        }
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
    if (WEXITSTATUS(status) == 0) return Outcome::own_folder;
    if (WEXITSTATUS(status) == 1) return Outcome::refused;
    return std::nullopt;
}

TEST(UserHome, TheVariableThenTheUserDatabase) {
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(platform::user_home(), fs::path("/home/someone"));
    const passwd* pw = ::getpwuid(::getuid());
    for (const char* value : {"", "relative/home"}) {
        ::setenv("HOME", value, 1);
        if (pw && pw->pw_dir && pw->pw_dir[0] == '/') {
            EXPECT_EQ(platform::user_home(), fs::path(pw->pw_dir)) << value;
        }
    }
    if (old) {
        ::setenv("HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

// Without any home the data goes to a folder of the user's own in the shared temporary directory,
// never to one that somebody else made or could enter.
TEST(UserHome, WithoutAnyHomeOnlyAPrivateFolderOfTheUsersOwn) {
    if (::getuid() != 0) GTEST_SKIP() << "needs to become a user without a home";
    ASSERT_EQ(::getpwuid(kStranger), nullptr);
    char pattern[] = "/tmp/pivra-nohome-XXXXXX";
    const fs::path temp = mkdtemp(pattern);
    ::chmod(temp.c_str(), 01777);
    const fs::path home = temp / ("home-" + std::to_string(kStranger));
    struct Case {
        const char* name;
        std::function<void()> prepare;
        Outcome outcome;
    };
    const Case cases[] = {
        {"none there yet", [] {}, Outcome::own_folder},
        {"its own from before", [] {}, Outcome::own_folder},
        {"one of another user",
         [&] {
             fs::create_directory(home);
             ::chmod(home.c_str(), 0700);
         },
         Outcome::refused},
        {"its own, open to others",
         [&] {
             fs::create_directory(home);
             ::chmod(home.c_str(), 0777);
             ASSERT_EQ(::chown(home.c_str(), kStranger, kStranger), 0);
         },
         Outcome::refused},
        {"a link to another folder",
         [&] {
             fs::create_directory(temp / "elsewhere");
             ASSERT_EQ(::chown((temp / "elsewhere").c_str(), kStranger, kStranger), 0);
             ::chmod((temp / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(temp / "elsewhere", home);
         },
         Outcome::refused},
    };
    for (const Case& c : cases) {
        if (std::string_view(c.name) != "its own from before") fs::remove_all(home);
        c.prepare();
        EXPECT_EQ(as_stranger(temp), std::optional<Outcome>(c.outcome)) << c.name;
    }
    fs::remove_all(temp);
}

}  // namespace user_home
