// The file-system service over a real folder tree, with the program's own file scope: what the
// page may do in its data folder, and every way out of it that must end in "forbidden path".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pivra/permissions.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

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

// A FIFO, a socket or a device in place of a file is refused at once; reading one would wait for a
// writer that may never come. Each read runs on a thread of its own with a deadline, and a read that
// blocks is let go by writing to the FIFO, so a fault fails the test instead of hanging it.
TEST_F(FileServiceTest, SpecialFilesAreRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo((data_ / "notes_fifo.json").c_str(), 0600), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (data_ / "notes_socket.json").c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    const bool can_make_devices = ::mknod((data_ / "notes_device.json").c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0;

    std::vector<const char*> names = {"notes_fifo.json", "notes_socket.json"};
    if (can_make_devices) names.push_back("notes_device.json");  // /dev/zero: reading never ends
    for (const char* name : names) {
        auto outcome = std::make_shared<std::promise<shell::Outcome>>();
        auto answered = outcome->get_future();
        std::thread reader([this, name, outcome] { outcome->set_value(call("read_text_file", local(name))); });
        const bool in_time = answered.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!in_time) {
            const int writer = ::open((data_ / name).c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        reader.join();
        ASSERT_TRUE(in_time) << name << " held the read";
        const shell::Outcome read = answered.get();
        EXPECT_FALSE(read.ok) << name;
        // A socket cannot even be opened ("No such device or address"); the others are not files.
        EXPECT_TRUE(read.value.get<std::string>().starts_with("cannot read " + (data_ / name).string() + ": "))
            << read.value;
        if (std::string_view(name) != "notes_socket.json") {
            EXPECT_EQ(read.value, "cannot read " + (data_ / name).string() + ": not a file");
        }
        // It is there, and a save replaces it with the file without opening it.
        EXPECT_EQ(call("exists", local(name)).value, true) << name;
        ASSERT_TRUE(call("write_text_file", local(name, {{"data", "[]"}})).ok) << name;
        EXPECT_TRUE(fs::is_regular_file(data_ / name)) << name;
        EXPECT_EQ(call("read_text_file", local(name)).value, "[]") << name;
    }
    ::close(listening);
}

// What a save cut off leaves behind (its temporary file, named after the file it replaces) goes at
// the next start; nothing else does, and no link is followed.
TEST_F(FileServiceTest, TemporariesOfInterruptedSavesAreRemoved) {
    std::ofstream(outside_ / ".kept.json.Ab12Cd") << "outside";
    fs::create_directories(data_ / "device/copies/a1");
    fs::create_symlink(outside_, data_ / "linked_folder");
    fs::create_symlink(outside_ / ".kept.json.Ab12Cd", data_ / ".link.json.Zz99Yy");
    ASSERT_EQ(::mkfifo((data_ / ".fifo.json.AbCdEf").c_str(), 0600), 0);
    fs::create_directories(data_ / ".folder.json.AbCdEf");
    struct Case {
        fs::path path;
        bool removed;
    };
    const Case cases[] = {
        {data_ / ".notes_u1.json.Ab12Cd", true},
        {data_ / ".notes_u1.json.000000", true},
        {data_ / "device/copies/a1/.notes.json.xYz789", true},  // in a folder below
        {data_ / "notes_u1.json", false},                       // the file itself
        {data_ / "notes_u1.json.Ab12Cd", false},                // no leading dot
        {data_ / ".notes_u1.json.Ab12C", false},                // five characters
        {data_ / ".notes_u1.json.Ab-2Cd", false},               // not mkostemp's alphabet
        {data_ / ".notes_u1.jsonAb12Cd", false},                // no dot before them
        {data_ / "..Ab12Cd", false},                            // no name
        {data_ / "EBWebView/.x.json.Ab12Cd", false},            // the web view's profile
    };
    for (const Case& c : cases) std::ofstream(c.path) << "x";

    EXPECT_EQ(shell::remove_interrupted_saves(data_), 3);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
    EXPECT_TRUE(fs::exists(outside_ / ".kept.json.Ab12Cd"));  // neither through the link to it nor the folder link
    EXPECT_TRUE(fs::is_symlink(data_ / ".link.json.Zz99Yy"));
    EXPECT_TRUE(fs::exists(data_ / ".fifo.json.AbCdEf"));
    EXPECT_TRUE(fs::is_directory(data_ / ".folder.json.AbCdEf"));
    EXPECT_EQ(shell::remove_interrupted_saves(root_ / "missing"), 0);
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
    // The killed writes left their temporaries; the next start clears them and keeps the file.
    std::size_t temporaries = 0;
    for (const auto& entry : fs::directory_iterator(data_))
        temporaries += entry.path().filename().string().starts_with(".notes_u1.json.");
    EXPECT_EQ(shell::remove_interrupted_saves(data_), static_cast<int>(temporaries));
    EXPECT_EQ(std::distance(fs::directory_iterator(data_), {}), 2);  // EBWebView and the notes file
    EXPECT_GE(Json::parse(read_file(file)).at(0).at("version").get<long>(), floor);
}
