// The start-at-log-in entry in a temporary config folder: written, read back the way a session
// reads it, switched off by the desktop, removed.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/desktop_launch.hpp"
#include "shell/services/autostart.hpp"

namespace fs = std::filesystem;

namespace {

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pivra-autostart-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The program a session would start: Exec as the desktop-entry rules read it.
    static std::vector<std::string> exec_argv(const fs::path& file) {
        GKeyFile* keys = g_key_file_new();
        EXPECT_TRUE(g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr));
        gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
        std::string line = exec ? exec : "";
        g_free(exec);
        g_key_file_free(keys);
        std::string unescaped;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == '%') ++i;
            unescaped += line[i];
        }
        gchar** argv = nullptr;
        std::vector<std::string> out;
        if (g_shell_parse_argv(unescaped.c_str(), nullptr, &argv, nullptr)) {
            for (gchar** a = argv; *a; ++a) out.push_back(*a);
            g_strfreev(argv);
        }
        return out;
    }

    fs::path root_;
};

TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    const fs::path executable = "/opt/My Apps/pi\"v`$ra\\100/pivra";
    shell::AutostartEntry entry(root_ / "autostart", "Pivra", executable);
    EXPECT_FALSE(entry.is_enabled());

    ASSERT_EQ(entry.enable(), std::nullopt);
    EXPECT_EQ(entry.file(), root_ / "autostart" / "Pivra.desktop");
    EXPECT_TRUE(entry.is_enabled());
    EXPECT_EQ(exec_argv(entry.file()), std::vector<std::string>{executable.string()});  // no arguments
    struct stat st {};
    ::stat(entry.file().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    GKeyFile* keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(keys, entry.file().c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* name = g_key_file_get_string(keys, "Desktop Entry", "Name", nullptr);
    gchar* type = g_key_file_get_string(keys, "Desktop Entry", "Type", nullptr);
    EXPECT_STREQ(name, "Pivra");
    EXPECT_STREQ(type, "Application");
    g_free(name);
    g_free(type);
    g_key_file_free(keys);

    ASSERT_EQ(entry.enable(), std::nullopt);  // again: replaced, still one entry
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "autostart"), {}), 1);

    ASSERT_EQ(entry.disable(), std::nullopt);
    EXPECT_FALSE(fs::exists(entry.file()));
    EXPECT_FALSE(entry.is_enabled());
    EXPECT_EQ(entry.disable(), std::nullopt);  // nothing to remove is no failure
}

TEST_F(AutostartTest, AnEntryTheDesktopSwitchedOffIsNotEnabled) {
    shell::AutostartEntry entry(root_ / "autostart", "Pivra", "/usr/bin/pivra");
    ASSERT_EQ(entry.enable(), std::nullopt);
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        std::ofstream(entry.file()) << "[Desktop Entry]\nType=Application\nExec=/usr/bin/pivra\n" << line << "\n";
        EXPECT_FALSE(entry.is_enabled()) << line;
    }
}

// The entry as a session starts it: GLib takes it and GIO's launcher starts the program itself,
// whatever its folder is called, without arguments.
TEST_F(AutostartTest, ASessionStartsTheProgramWhateverItsPath) {
    for (const auto& folder : desktop_launch::hostile_folders()) {
        const fs::path program = root_ / "bin" / folder / "pivra";
        desktop_launch::write_recorder(program);
        shell::AutostartEntry entry(root_ / "autostart", "Pivra", program);
        ASSERT_EQ(entry.enable(), std::nullopt) << folder;
        const auto launched = desktop_launch::launch(entry.file(), {}, root_ / "argv.txt");
        EXPECT_TRUE(launched.loaded) << folder;
        EXPECT_EQ(launched.argv, std::vector<std::string>{program.string()}) << folder;
    }
}

TEST_F(AutostartTest, APathThatWouldBreakTheEntryIsRefused) {
    shell::AutostartEntry entry(root_ / "autostart", "Pivra", "/tmp/x\nExec=/bin/evil");
    EXPECT_NE(entry.enable(), std::nullopt);
    EXPECT_FALSE(fs::exists(entry.file()));
}

}  // namespace
