// The installed-application commands over a fake catalogue and launcher: the list's order and
// filter, what a launch request starts, the file manager's fall-back and the machine's grade.

#include "lib/apps.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fakes/fake_apps.hpp"
#include "lib/boot.hpp"
#include "lib/dispatcher.hpp"
#include "lib/fake_host.hpp"

namespace pivra {
namespace {

using fakes::app;
using Kind = LaunchPlan::Kind;

TEST(StartApps, ShownNamedEntriesByFoldedNameThenId) {
    auto hidden = app("hidden.desktop", "Aardvark");
    hidden.shown = false;
    auto nameless = app("nameless.desktop");
    nameless.name.clear();
    auto b2 = app("b2.desktop", "Beta");
    auto b1 = app("b1.desktop", "beta");
    b1.folded_name = b2.folded_name = "beta";
    const auto list = start_apps({app("zed.desktop", "zed"), b2, hidden, nameless, b1, app("alpha.desktop", "alpha")});
    EXPECT_EQ(common::dump_json(list),
              R"([{"name":"alpha","appid":"alpha.desktop"},{"name":"beta","appid":"b1.desktop"},)"
              R"({"name":"Beta","appid":"b2.desktop"},{"name":"zed","appid":"zed.desktop"}])");
    EXPECT_EQ(common::dump_json(start_apps({})), "[]");
}

// A folder of programs and files for the launch cases.
class Launching : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("pivra-launch-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "bin");
        std::filesystem::create_directories(root_ / "mypaint");
        std::filesystem::create_directories(root_ / "Photos Library");
        program("bin/tool");
        program("mypaint/mypaint");
        program("Photos Library/viewer");
        std::ofstream(root_ / "bin/readme.txt") << "text";
        catalogue_.installed = {app("org.gnome.Calculator.desktop"), app("gimp.desktop"),
                                app("org.example.Editor.desktop", "Editor", "/usr/bin/edit-wrapper"),
                                app("org.gnome.Settings.desktop")};
        catalogue_.defaults = {{"image/jpeg", "viewer.desktop"}, {"inode/directory", "files.desktop"}};
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    void program(const std::string& relative) {
        std::ofstream(root_ / relative) << "#!/bin/sh\n";
        ::chmod((root_ / relative).c_str(), 0755);
    }
    std::string at(const std::string& relative) const { return (root_ / relative).string(); }
    LaunchPlan plan(std::string process, std::optional<std::string> path = std::nullopt,
                    std::optional<std::string> aumid = std::nullopt) {
        return plan_launch({std::move(process), std::move(path), std::move(aumid)}, catalogue_, "/home/user",
                           at("bin") + "::.:relative");
    }

    std::filesystem::path root_;
    fakes::FakeAppCatalogue catalogue_;
};

TEST_F(Launching, WhatEachRequestStarts) {
    struct Case {
        const char* what;
        LaunchPlan got;
        Kind kind;
        std::string target;
        std::vector<std::string> paths = {};
    };
    const Case cases[] = {
        {"an id wins over the path", plan("tool", at("bin/tool"), "gimp.desktop"), Kind::entry, "gimp.desktop"},
        {"an empty id counts as absent", plan("tool", at("bin/tool"), ""), Kind::program, at("bin/tool")},
        {"the settings by name in any case", plan("SeTTings"), Kind::entry, "org.gnome.Settings.desktop"},
        {"the calculator by its program name", plan("calc.exe"), Kind::entry, "org.gnome.Calculator.desktop"},
        {"the calculator by its shell target", plan("x", "ms-calculator:"), Kind::entry,
         "org.gnome.Calculator.desktop"},
        {"photos through the picture viewer", plan("photos"), Kind::entry, "viewer.desktop"},
        {"paint by a program's file name", plan("x", "C:/Windows/mspaint.exe"), Kind::entry, "gimp.desktop"},
        {"the file explorer opens the home folder", plan("Explorer.exe"), Kind::entry, "files.desktop", {"/home/user"}},
        {"the file explorer by its words", plan("file explorer"), Kind::entry, "files.desktop", {"/home/user"}},
        {"an executable starts directly", plan("anything", at("bin/tool")), Kind::program, at("bin/tool")},
        {"a document opens with its application", plan("x", at("bin/readme.txt")), Kind::file, at("bin/readme.txt")},
        {"a missing path goes to the opener", plan("x", at("bin/gone")), Kind::file, at("bin/gone")},
        {"a bare id", plan("org.example.Editor"), Kind::entry, "org.example.Editor.desktop"},
        {"a bare program name of an entry", plan("edit-wrapper.exe"), Kind::entry, "org.example.Editor.desktop"},
        {"a bare name on the search path", plan("tool"), Kind::program, at("bin/tool")},
        // Whole names only: another vendor's paint program and a folder named like an alias are
        // started themselves.
        {"a path holding paint", plan("mypaint", at("mypaint/mypaint")), Kind::program, at("mypaint/mypaint")},
        {"a path under a photos folder", plan("viewer", at("Photos Library/viewer")), Kind::program,
         at("Photos Library/viewer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.kind, c.kind);
        EXPECT_EQ(c.got.target, c.target);
        EXPECT_EQ(c.got.paths, c.paths);
    }
}

TEST_F(Launching, StartsNothingForWhatItMustNotRun) {
    catalogue_.defaults.clear();
    const std::string long_id(10000, 'a');
    const LaunchPlan refused[] = {
        plan("x", "", "not-installed.desktop"),
        plan("x", "", "../gimp.desktop"),
        plan("x", "", long_id),
        plan("x", "", std::string("gimp.desktop\0x", 14)),
        plan("windows security"),  // no counterpart
        plan("SecHealthUI.exe"),
        plan("photos"),         // no picture viewer installed
        plan("x", "bin/tool"),  // relative paths are never looked up in the working directory
        plan("x", "./tool"),
        plan("x", "../bin/tool"),
        plan(""),
        plan("no $such `program` \"here\"\n"),
        plan(std::string("tool\0", 5)),
    };
    for (const auto& p : refused) {
        EXPECT_EQ(p.kind, Kind::nothing) << p.target;
        EXPECT_FALSE(p.reason.empty());
    }

    // A program in the working directory is not found through the search path's empty, "." or
    // relative entries.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "bin");
    const auto bare = plan_launch({"tool", std::nullopt, std::nullopt}, catalogue_, "/home/user", ":.:bin:relative");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(bare.kind, Kind::nothing);
}

TEST(LaunchCommand, StartsOnAWorkerAndLogsAFailureWithoutThePath) {
    testing::FakeHost host;
    fakes::FakeAppCatalogue catalogue;
    fakes::FakeAppLauncher launcher;
    catalogue.installed = {app("gimp.desktop")};
    host.catalogue = &catalogue;
    host.launcher = &launcher;

    testing::Call by_id("launch_application",
                        shell::Json{{"process", "x"}, {"path", nullptr}, {"aumid", "gimp.desktop"}});
    dispatch(host, by_id.request);
    EXPECT_TRUE(launcher.calls.empty());  // not on the main thread
    host.run_tasks();
    EXPECT_EQ(launcher.calls, std::vector<std::string>{"entry gimp.desktop"});
    ASSERT_EQ(by_id.answers->size(), 1u);
    EXPECT_TRUE((*by_id.answers)[0].ok);
    EXPECT_TRUE((*by_id.answers)[0].value.is_null());

    launcher.launch_failure = "Failed to execute child process “/secret/place/tool”";
    testing::Call by_path("launch_application", shell::Json{{"process", "tool"}, {"path", "/secret/place/gone.txt"}});
    dispatch(host, by_path.request);
    host.run_tasks();
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].find("/secret"), std::string::npos) << host.lines[0];
    EXPECT_TRUE((*by_path.answers)[0].value.is_null());

    testing::Call without_process("launch_application", shell::Json{{"aumid", "gimp.desktop"}});
    dispatch(host, without_process.request);
    EXPECT_FALSE((*without_process.answers)[0].ok);
}

TEST(SelectExecutableFile, AnswersWhenTheDialogClosesWithTheOverlayBroughtBack) {
    WINDOW_REVEALED = true;
    testing::FakeWindow window;
    testing::FakeHost host;
    host.window = &window;
    for (const std::optional<std::string>& chosen :
         {std::optional<std::string>("/opt/App Dir/it's $here"), std::optional<std::string>()}) {
        window.focused = 0;
        window.on_top.reset();
        testing::Call call("select_executable_file", common::Json::object());
        dispatch(host, call.request);
        call.release();
        EXPECT_TRUE(call.answers->empty());  // open; no task waits for it
        EXPECT_TRUE(host.tasks.empty());
        EXPECT_EQ(host.dialog_keeps_below, window.handle);
        EXPECT_TRUE(host.interaction.raise_hold.held());  // nothing raises the overlay over it
        const int focused_before = window.focused;

        host.close_dialog(chosen);
        ASSERT_EQ(call.answers->size(), 1u);
        EXPECT_TRUE((*call.answers)[0].ok);
        EXPECT_EQ((*call.answers)[0].value, chosen ? common::Json(*chosen) : common::Json(nullptr));
        EXPECT_FALSE(host.interaction.raise_hold.held());
        EXPECT_EQ(window.on_top, true);
        EXPECT_GT(window.focused, focused_before);
    }
    WINDOW_REVEALED = false;
}

TEST(OpenFileLocation, FileManagerElseFolderHandlerOnTheParent) {
    fakes::FakeAppCatalogue catalogue;
    fakes::FakeAppLauncher launcher;
    EXPECT_FALSE(open_file_location("/home/u/a b#c.txt", catalogue, launcher));
    EXPECT_EQ(launcher.calls, std::vector<std::string>{"show /home/u/a b#c.txt"});

    launcher.calls.clear();
    launcher.show_failure = "no file manager on the bus";
    catalogue.defaults["inode/directory"] = "files.desktop";
    EXPECT_FALSE(open_file_location("/home/u/a b#c.txt", catalogue, launcher));
    EXPECT_EQ(launcher.calls, (std::vector<std::string>{"show /home/u/a b#c.txt", "entry files.desktop /home/u"}));

    launcher.calls.clear();
    launcher.launch_failure = "the folder program failed";
    EXPECT_EQ(open_file_location("/home/u/x", catalogue, launcher),
              std::optional<std::string>("the folder program failed"));
    catalogue.defaults.clear();
    EXPECT_TRUE(open_file_location("/home/u/x", catalogue, launcher).has_value());

    launcher.calls.clear();
    for (const std::string& path : std::vector<std::string>{"", "relative/x", "x", std::string("/tmp/a\0b", 8)})
        EXPECT_EQ(open_file_location(path, catalogue, launcher),
                  std::optional<std::string>("the path is not absolute"));
    EXPECT_TRUE(launcher.calls.empty());
}

TEST(Hardware, GradeTable) {
    struct Case {
        std::uint32_t ram, cores;
        const char* tier;
    };
    for (const Case c : {Case{16, 8, "high"}, {16, 4, "medium"}, {8, 4, "medium"}, {8, 3, "low"}, {7, 16, "low"}}) {
        const auto answer = hardware_capability(std::uint64_t{c.ram} << 30, c.cores);
        ASSERT_TRUE(answer.ok);
        EXPECT_EQ(common::dump_json(answer.value),
                  std::string(R"({"meets_offline_minimum":)") + (std::string(c.tier) == "low" ? "false" : "true") +
                      R"(,"performance_tier":")" + c.tier + R"(","cpu_cores":)" + std::to_string(c.cores) +
                      R"(,"ram_gb":)" + std::to_string(c.ram) + "}");
    }
}

TEST(Hardware, MemoryRoundsHalfToEvenAndUnreadableFiguresAreErrors) {
    const std::uint64_t gib = std::uint64_t{1} << 30;
    EXPECT_EQ(gigabytes(gib * 31 / 2), 16u);  // 15.5
    EXPECT_EQ(gigabytes(gib * 29 / 2), 14u);  // 14.5
    EXPECT_EQ(gigabytes(gib * 16 - 1), 16u);
    EXPECT_EQ(gigabytes(0), 0u);

    const auto no_memory = hardware_capability(std::string("/proc/meminfo: Permission denied"), 8u);
    EXPECT_FALSE(no_memory.ok);
    EXPECT_EQ(no_memory.value, "/proc/meminfo: Permission denied");
    EXPECT_FALSE(hardware_capability(gib * 16, std::string("no processors")).ok);

    EXPECT_EQ(std::get<std::uint64_t>(platform::memory_from_meminfo("MemFree: 1 kB\nMemTotal:  16384 kB\n")),
              16384u * 1024);
    for (const char* text : {"", "MemTotal: lots kB\n", "MemTotal: 12 MB\n", "MemTotal: 99999999999999999999 kB\n"})
        EXPECT_TRUE(std::holds_alternative<std::string>(platform::memory_from_meminfo(text))) << text;
}

TEST(Hardware, TheMachineItself) {
    testing::FakeHost host;
    testing::Call call("detect_hardware_capability", common::Json::object());
    dispatch(host, call.request);
    ASSERT_EQ(call.answers->size(), 1u);
    ASSERT_TRUE((*call.answers)[0].ok);
    const auto& answer = (*call.answers)[0].value;
    EXPECT_GE(answer["cpu_cores"].get<std::uint32_t>(), 1u);
    EXPECT_EQ(answer.begin().key(), "meets_offline_minimum");
}

}  // namespace
}  // namespace pivra
