// The file-system service over a real folder tree, with the program's own file scope: what the
// page may do in its data folder, and every way out of it that must end in "forbidden path".

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pivra/permissions.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/json.hpp"
#include "shell/services/fs.hpp"

namespace fs = std::filesystem;
using shell::Json;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class FileServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pivra-fs-XXXXXX";
        root_ = ::mkdtemp(pattern);
        data_ = root_ / "data" / "com.pivra.overlay";
        outside_ = root_ / "documents";
        fs::create_directories(data_ / "EBWebView");
        fs::create_directories(outside_);
        std::ofstream(outside_ / "secret.txt") << "secret";
        const auto grants = shell::GrantTable::from_json(pivra::config::permissions_json);
        scope_ = std::make_unique<shell::FileScope>(
            grants.file_scope(),
            shell::FileScope::Folders{{"$APPLOCALDATA", data_}, {"$APPDATA", data_}, {"$APPCONFIG", root_ / "config"}});
    }
    void TearDown() override { fs::remove_all(root_); }

    shell::Outcome call(const char* command, Json args) { return shell::call_file_command(*scope_, command, args); }
    static Json local(std::string path, Json extra = Json::object()) {
        Json args = {{"path", std::move(path)}, {"options", {{"baseDir", "AppLocalData"}}}};
        for (auto& [key, value] : extra.items()) args[key] = value;
        return args;
    }

    fs::path root_, data_, outside_;
    std::unique_ptr<shell::FileScope> scope_;
};

TEST_F(FileServiceTest, NotesFileLifeInTheDataFolder) {
    // What the notes store does: the folder, then the file, read back.
    auto folder = call("exists", local(""));
    ASSERT_TRUE(folder.ok) << folder.value;
    EXPECT_EQ(folder.value, true);
    EXPECT_EQ(call("exists", local("notes_u1.json")).value, false);

    auto written = call("write_text_file", local("notes_u1.json", {{"data", "[{\"title\":\"é\"}]"}}));
    ASSERT_TRUE(written.ok) << written.value;
    EXPECT_EQ(read_file(data_ / "notes_u1.json"), "[{\"title\":\"é\"}]");
    EXPECT_EQ(mode_of(data_ / "notes_u1.json"), 0600u);
    EXPECT_EQ(call("exists", local("notes_u1.json")).value, true);

    ASSERT_TRUE(call("write_text_file", local("notes_u1.json", {{"data", "[]"}})).ok);
    auto read = call("read_text_file", local("notes_u1.json"));
    ASSERT_TRUE(read.ok) << read.value;
    EXPECT_EQ(read.value, "[]");
    // The replacement went through a temporary file that is gone again.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_), {}), 2);  // EBWebView and the notes file

    // An absolute path inside the folder needs no base directory.
    EXPECT_TRUE(call("read_text_file", {{"path", (data_ / "notes_u1.json").string()}}).ok);
}

TEST_F(FileServiceTest, FoldersAreCreatedPrivate) {
    fs::remove_all(data_);
    ASSERT_TRUE(call("mkdir", {{"path", ""}, {"options", {{"baseDir", "AppLocalData"}, {"recursive", true}}}}).ok);
    EXPECT_EQ(mode_of(data_), 0700u);
    ASSERT_TRUE(call("mkdir", {{"path", "a/b"}, {"options", {{"baseDir", "AppLocalData"}, {"recursive", true}}}}).ok);
    EXPECT_EQ(mode_of(data_ / "a"), 0700u);
    EXPECT_EQ(mode_of(data_ / "a" / "b"), 0700u);
    // Again: a folder that is there already is no failure when asked for recursively.
    EXPECT_TRUE(call("mkdir", {{"path", "a/b"}, {"options", {{"baseDir", "AppLocalData"}, {"recursive", true}}}}).ok);
    EXPECT_FALSE(call("mkdir", local("a/b")).ok);
    EXPECT_FALSE(call("mkdir", local("x/y")).ok);  // not recursive: the parent is missing
}

TEST_F(FileServiceTest, EveryWayOutIsAForbiddenPath) {
    fs::create_symlink(outside_, data_ / "link_out");
    fs::create_symlink(outside_ / "not-yet-there.txt", data_ / "dangling");
    fs::create_symlink(root_ / "nowhere", data_ / "dangling_dir");
    fs::create_symlink(data_ / "EBWebView", data_ / "profile_alias");

    struct Case {
        Json args;
        const char* why;
    };
    const Case cases[] = {
        {local("EBWebView/Local Storage/x.sqlite"), "the web view's profile"},
        {local("EBWebView"), "the profile folder itself"},
        {local("./EBWebView/cookies"), "the profile, spelled another way"},
        {local("profile_alias/cookies"), "the profile through a link"},
        {local("../../documents/secret.txt"), "a .. path"},
        {local("sub/../../documents/secret.txt"), "a .. inside the path"},
        {local("EBWebView/../notes.json"), "a .. even when it would land inside"},
        {local("link_out/secret.txt"), "a link out of the folder"},
        {local("dangling"), "a link that points nowhere yet"},
        {local("dangling_dir/x.txt"), "below a link that points nowhere yet"},
        {local((outside_ / "secret.txt").string()), "an absolute path with a base directory"},
        {{{"path", (outside_ / "secret.txt").string()}}, "the documents folder"},
        {{{"path", "notes.json"}}, "a relative path without a base directory"},
        {{{"path", "settings.json"}, {"options", {{"baseDir", "AppConfig"}}}}, "another application folder"},
        {local(std::string("notes\0.json", 11)), "a NUL in the path"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"exists", "read_text_file", "write_text_file", "mkdir"}) {
            Json args = c.args;
            args["data"] = "overwritten";
            auto outcome = call(command, args);
            EXPECT_FALSE(outcome.ok) << command << ": " << c.why;
            EXPECT_TRUE(outcome.value.is_string() && outcome.value.get<std::string>().starts_with("forbidden path: "))
                << command << ": " << c.why << " -> " << outcome.value;
        }
    }
    EXPECT_EQ(read_file(outside_ / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(outside_ / "not-yet-there.txt"));
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));
    EXPECT_EQ(std::distance(fs::directory_iterator(data_ / "EBWebView"), {}), 0);
}

TEST_F(FileServiceTest, LinksThatStayInsideAreFollowed) {
    fs::create_directories(data_ / "real");
    fs::create_symlink(data_ / "real", data_ / "alias");
    ASSERT_TRUE(call("write_text_file", local("alias/n.json", {{"data", "x"}})).ok);
    EXPECT_EQ(read_file(data_ / "real" / "n.json"), "x");
}

TEST_F(FileServiceTest, ArgumentsAreChecked) {
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
    const Case cases[] = {
        {"exists", Json::object(),
         "invalid args `path` for command `exists`: command exists missing required key path"},
        {"exists", {{"path", 3}}, "invalid args `path` for command `exists`: expected a string, found the integer 3"},
        {"write_text_file", local("n.json"),
         "invalid args `data` for command `write_text_file`: command write_text_file missing required key data"},
        {"mkdir",
         {{"path", "n"}, {"options", "AppData"}},
         "invalid args `options` for command `mkdir`: expected an object or null, found a string"},
        {"read_text_file",
         {{"path", "n"}, {"options", {{"baseDir", "Home"}}}},
         "invalid args `options` for command `read_text_file`: unknown base directory Home"},
    };
    for (const Case& c : cases) {
        auto outcome = call(c.command, c.args);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.value, c.error);
    }
    auto missing = call("read_text_file", local("missing.json"));
    EXPECT_FALSE(missing.ok);
    auto folder = call("read_text_file", local(""));
    EXPECT_FALSE(folder.ok);
}

}  // namespace

// A child writes ever newer versions of a notes file through the service's write path and tells
// the parent each one that was acknowledged; the parent kills it at a random moment, a thousand
// times. The file must always parse and hold the last acknowledged version or a later one.
TEST_F(FileServiceTest, AKilledWriterNeverLeavesAHalfWrittenFile) {
    const fs::path file = data_ / "notes_u1.json";
    const std::string padding(48 * 1024, 'x');
    auto version_text = [&](long version) {
        return common::dump_json(Json::array({{{"id", "n"}, {"version", version}, {"content", padding}}}));
    };
    ASSERT_TRUE(call("write_text_file", local("notes_u1.json", {{"data", version_text(0)}})).ok);

    std::srand(20);
    long floor = 0;  // the version the file must hold at least
    for (int round = 1; round <= 300; ++round) {
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        const long base = round * 1'000'000L;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(acks[0]);
            for (long version = base + 1;; ++version) {
                if (!call("write_text_file", local("notes_u1.json", {{"data", version_text(version)}})).ok) ::_exit(3);
                if (::write(acks[1], &version, sizeof version) != sizeof version) ::_exit(4);
            }
        }
        ::close(acks[1]);
        // Some rounds kill before the first write is through, others after a few.
        const int wait_for = std::rand() % 2;
        long acked = 0;
        for (int i = 0; i < wait_for && ::read(acks[0], &acked, sizeof acked) == sizeof acked; ++i) floor = acked;
        ::usleep(static_cast<useconds_t>(std::rand() % 1500));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        while (::read(acks[0], &acked, sizeof acked) == sizeof acked) floor = acked;
        ::close(acks[0]);

        const Json stored = Json::parse(read_file(file), nullptr, false);
        ASSERT_FALSE(stored.is_discarded()) << "round " << round;
        const long version = stored.at(0).at("version").get<long>();
        ASSERT_GE(version, floor) << "round " << round;
        floor = version;
    }
}
