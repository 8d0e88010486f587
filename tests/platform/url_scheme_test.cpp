// The per-user URL-scheme registration, written into temporary XDG folders and read back with
// GLib's own desktop-entry and shell-quoting parsers.

#include "platform/url_scheme.hpp"

#include "platform/desktop_launch.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class UrlSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pivra-scheme-XXXXXX";
        root_ = mkdtemp(pattern);
        old_data_ = save("XDG_DATA_HOME");
        old_config_ = save("XDG_CONFIG_HOME");
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        restore("XDG_DATA_HOME", old_data_);
        restore("XDG_CONFIG_HOME", old_config_);
        fs::remove_all(root_);
    }

    static std::optional<std::string> save(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    platform::UrlSchemeHandler handler(const std::string& executable) {
        return {"com.pivra.overlay", "Pivra", {"pivra"}, executable};
    }
    fs::path entry_path() const { return root_ / "data/applications/com.pivra.overlay.desktop"; }
    fs::path mimeapps_path() const { return root_ / "config/mimeapps.list"; }

    // The program and its arguments as a launcher builds them from the entry's Exec line for `url`:
    // field codes expanded (the URL quoted), then split by shell rules.
    std::vector<std::string> launch_argv(const std::string& url) {
        GKeyFile* entry = g_key_file_new();
        EXPECT_TRUE(g_key_file_load_from_file(entry, entry_path().c_str(), G_KEY_FILE_NONE, nullptr));
        gchar* exec = g_key_file_get_string(entry, "Desktop Entry", "Exec", nullptr);
        g_key_file_unref(entry);
        EXPECT_NE(exec, nullptr);
        std::string line;
        for (const char* c = exec; c && *c; ++c) {
            if (*c != '%') {
                line += *c;
                continue;
            }
            ++c;
            if (*c == '%') {
                line += '%';
            } else if (*c == 'u') {
                gchar* quoted = g_shell_quote(url.c_str());
                line += quoted;
                g_free(quoted);
            } else {
                ADD_FAILURE() << "unexpected field code %" << *c;
                if (!*c) break;
            }
        }
        g_free(exec);
        gint argc = 0;
        gchar** argv = nullptr;
        EXPECT_TRUE(g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) << line;
        std::vector<std::string> result(argv, argv + argc);
        g_strfreev(argv);
        return result;
    }

    fs::path root_;
    std::optional<std::string> old_data_, old_config_;
};

TEST_F(UrlSchemeTest, WritesTheEntryAndTheDefaultHandler) {
    ASSERT_EQ(platform::register_url_scheme_handler(handler("/opt/pivra/pivra")), std::nullopt);

    GKeyFile* entry = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(entry, entry_path().c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* types = g_key_file_get_value(entry, "Desktop Entry", "MimeType", nullptr);
    EXPECT_STREQ(types, "x-scheme-handler/pivra;");
    g_free(types);
    gchar* name = g_key_file_get_string(entry, "Desktop Entry", "Name", nullptr);
    EXPECT_STREQ(name, "Pivra");
    g_free(name);
    g_key_file_unref(entry);
    EXPECT_EQ(launch_argv("pivra://auth?id_token=a.b"),
              (std::vector<std::string>{"/opt/pivra/pivra", "pivra://auth?id_token=a.b"}));

    GKeyFile* list = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(list, mimeapps_path().c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* handler_id = g_key_file_get_value(list, "Default Applications", "x-scheme-handler/pivra", nullptr);
    EXPECT_STREQ(handler_id, "com.pivra.overlay.desktop;");
    g_free(handler_id);
    g_key_file_unref(list);
}

// Every hostile folder name, with the program really there: GLib takes the entry, and GIO's
// launcher starts that program with the link as its only argument.
TEST_F(UrlSchemeTest, AnyPathSurvivesTheExecLine) {
    for (const auto& folder : desktop_launch::hostile_folders()) {
        const fs::path program = root_ / "bin" / folder / "pivra";
        desktop_launch::write_recorder(program);
        ASSERT_EQ(platform::register_url_scheme_handler(handler(program)), std::nullopt) << folder;
        const auto launched = desktop_launch::launch(entry_path(), {"pivra://x?a=1&b=%20"}, root_ / "argv.txt");
        EXPECT_TRUE(launched.loaded) << folder;
        EXPECT_EQ(launched.argv, (std::vector<std::string>{program.string(), "pivra://x?a=1&b=%20"})) << folder;
    }
}

TEST_F(UrlSchemeTest, RefusesPathsThatCannotBeWritten) {
    for (const std::string& path : std::vector<std::string>{"", "relative/pivra", "/tmp/line\nbreak/pivra",
                                                            "/tmp/tab\t/pivra", std::string("/tmp/bad\xff/pivra")}) {
        EXPECT_NE(platform::register_url_scheme_handler(handler(path)), std::nullopt) << path;
        EXPECT_FALSE(fs::exists(entry_path()));
        EXPECT_FALSE(fs::exists(mimeapps_path()));
    }
}

TEST_F(UrlSchemeTest, TheLastRegistrationWinsAndOtherEntriesStay) {
    write_file(mimeapps_path(),
               "# my defaults\n"
               "[Default Applications]\n"
               "text/html=firefox.desktop;\n"
               "x-scheme-handler/pivra=old.desktop;\n"
               "\n"
               "[Added Associations]\n"
               "image/png=gimp.desktop;\n");
    ASSERT_EQ(platform::register_url_scheme_handler(handler("/first/pivra")), std::nullopt);
    ASSERT_EQ(platform::register_url_scheme_handler(handler("/second place/pivra")), std::nullopt);

    EXPECT_EQ(launch_argv("pivra://a")[0], "/second place/pivra");
    const std::string list = read_file(mimeapps_path());
    EXPECT_NE(list.find("# my defaults"), std::string::npos);
    EXPECT_NE(list.find("text/html=firefox.desktop;"), std::string::npos);
    EXPECT_NE(list.find("image/png=gimp.desktop;"), std::string::npos);
    EXPECT_NE(list.find("x-scheme-handler/pivra=com.pivra.overlay.desktop;"), std::string::npos);
    EXPECT_EQ(list.find("old.desktop"), std::string::npos);
    EXPECT_EQ(fs::status(mimeapps_path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(UrlSchemeTest, LeavesAnUnreadableListAlone) {
    const std::string broken = "this is [not a key file\n";
    write_file(mimeapps_path(), broken);
    EXPECT_NE(platform::register_url_scheme_handler(handler("/opt/pivra/pivra")), std::nullopt);
    EXPECT_EQ(read_file(mimeapps_path()), broken);
}

TEST_F(UrlSchemeTest, UpdatesALinkedListWhereItLives) {
    write_file(root_ / "dotfiles/mimeapps.list", "[Default Applications]\ntext/plain=gedit.desktop;\n");
    fs::create_directories(mimeapps_path().parent_path());
    fs::create_symlink(root_ / "dotfiles/mimeapps.list", mimeapps_path());
    ASSERT_EQ(platform::register_url_scheme_handler(handler("/opt/pivra/pivra")), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(mimeapps_path()));
    const std::string list = read_file(root_ / "dotfiles/mimeapps.list");
    EXPECT_NE(list.find("text/plain=gedit.desktop;"), std::string::npos);
    EXPECT_NE(list.find("x-scheme-handler/pivra=com.pivra.overlay.desktop;"), std::string::npos);
}

// GIO's launcher itself runs the registered program with a sign-in link.
TEST_F(UrlSchemeTest, GioLaunchesTheRegisteredProgramWithTheUrl) {
    const fs::path program = root_ / "bin/my \"odd\" $dir `x` \\ it's 100%/pivra";
    desktop_launch::write_recorder(program);
    ASSERT_EQ(platform::register_url_scheme_handler(handler(program)), std::nullopt);
    const auto launched = desktop_launch::launch(entry_path(), {"pivra://auth?id_token=x%2By"}, root_ / "argv.txt");
    ASSERT_TRUE(launched.loaded);
    EXPECT_EQ(launched.argv, (std::vector<std::string>{program.string(), "pivra://auth?id_token=x%2By"}));
}

}  // namespace
