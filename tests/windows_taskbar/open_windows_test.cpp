#include "windows_taskbar/open_windows.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_window_system.hpp"
#include "windows_taskbar/window_image_cache.hpp"

namespace {

using platform::ProcessImage;
using platform::WindowFacts;
using windows_taskbar::OpenWindowEntry;

WindowFacts writer_window() {
    WindowFacts w;
    w.handle = 0x1200007;
    w.visible = true;
    w.title = "Report.odt - Writer";
    w.class_name = "libreoffice-writer";
    w.pid = 100;
    return w;
}

const ProcessImage kWriter{"soffice.bin", "/usr/lib/libreoffice/program/soffice.bin"};

struct FilterCase {
    const char* name;
    std::function<void(WindowFacts&)> change;
    std::optional<ProcessImage> image;  // none: the process cannot be read
    bool listed;
};

TEST(CollectOpenWindow, KeepsOnlyUserVisibleApplicationWindowsOfOtherPrograms) {
    const auto same = [](WindowFacts&) {};
    const FilterCase cases[] = {
        {"an ordinary application window", same, kWriter, true},
        {"hidden", [](WindowFacts& w) { w.visible = false; }, kWriter, false},
        {"on another virtual desktop", [](WindowFacts& w) { w.cloaked = true; }, kWriter, false},
        {"tool window", [](WindowFacts& w) { w.tool_window = true; }, kWriter, false},
        {"tool window even when marked an application window",
         [](WindowFacts& w) { w.tool_window = w.owned = w.app_window = true; }, kWriter, false},
        {"owned dialog", [](WindowFacts& w) { w.owned = true; }, kWriter, false},
        {"owned application window", [](WindowFacts& w) { w.owned = w.app_window = true; }, kWriter, true},
        {"minimized windows are still open windows", [](WindowFacts& w) { w.minimized = true; }, kWriter, true},
        {"no title", [](WindowFacts& w) { w.title.clear(); }, kWriter, false},
        {"desktop shell class, any case", [](WindowFacts& w) { w.class_name = "Progman"; }, kWriter, false},
        {"desktop worker class", [](WindowFacts& w) { w.class_name = "WorkerW"; }, kWriter, false},
        {"ignored process, any case", same, ProcessImage{"SearchHost.exe", "C:/x/SearchHost.exe"}, false},
        {"file explorer's desktop", same, ProcessImage{"explorer.exe", ""}, false},
        {"file explorer's folder window", [](WindowFacts& w) { w.class_name = "CabinetWClass"; },
         ProcessImage{"explorer.exe", "C:/Windows/explorer.exe"}, true},
        {"our own executable", same, ProcessImage{"pivra", "/opt/pivra/pivra"}, false},
        {"a name differing from ours only in case", same, ProcessImage{"Pivra", "/opt/Pivra"}, true},
        {"a process that cannot be read", same, std::nullopt, true},
    };
    for (const auto& c : cases) {
        fakes::FakeWindowSystem desktop;
        WindowFacts window = writer_window();
        c.change(window);
        if (c.image) desktop.processes[window.pid] = *c.image;
        std::vector<OpenWindowEntry> list;
        windows_taskbar::collect_open_window(window, desktop, "pivra", list);
        ASSERT_EQ(list.size(), c.listed ? 1u : 0u) << c.name;
        if (!c.listed) continue;
        const ProcessImage expected_image = c.image.value_or(ProcessImage{"Unknown", ""});
        EXPECT_EQ(list[0], (OpenWindowEntry{expected_image.name, window.title, 100, 0x1200007, expected_image.path}))
            << c.name;
    }
}

TEST(ListOpenWindows, AnswersTopmostFirstAndForgetsImagesOfWindowsNoLongerListed) {
    windows_taskbar::prune_window_image_cache({});
    fakes::FakeWindowSystem desktop;
    desktop.processes[100] = kWriter;
    desktop.processes[200] = {"firefox-esr", "/usr/lib/firefox-esr/firefox-esr"};
    auto top = writer_window();
    top.handle = 3;
    top.pid = 200;
    top.title = "Mozilla Firefox";
    auto palette = writer_window();
    palette.handle = 2;
    palette.tool_window = true;
    auto bottom = writer_window();
    bottom.handle = 1;
    desktop.windows = {top, palette, bottom};

    for (std::uint64_t hwnd : {1, 2, 3, 99}) windows_taskbar::cache_window_image(hwnd, "data:image/jpeg;base64,AA");

    const auto list = windows_taskbar::list_open_windows(desktop);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].hwnd, 3u);
    EXPECT_EQ(list[1].hwnd, 1u);
    EXPECT_TRUE(windows_taskbar::cached_window_image(1));
    EXPECT_TRUE(windows_taskbar::cached_window_image(3));
    EXPECT_FALSE(windows_taskbar::cached_window_image(2)) << "a filtered-out window loses its image too";
    EXPECT_FALSE(windows_taskbar::cached_window_image(99));
}

TEST(OpenWindowEntry, SerialisesWithThePagesKeysInOrder) {
    const OpenWindowEntry entry{"Unknown", "caf\xC3\xA9", 7, 0x1e00004, ""};
    EXPECT_EQ(common::dump_json(windows_taskbar::to_json(entry)),
              R"({"process":"Unknown","title":"café","pid":7,"hwnd":31457284,"path":""})");
}

TEST(WindowImageCache, HoldsOneImagePerWindowAndHandsOutCopies) {
    windows_taskbar::prune_window_image_cache({});
    EXPECT_EQ(windows_taskbar::cached_window_image(5), std::nullopt) << "never stored";
    windows_taskbar::cache_window_image(5, "first");
    windows_taskbar::cache_window_image(5, "second");
    EXPECT_EQ(windows_taskbar::cached_window_image(5), "second");
    windows_taskbar::forget_window_image(5);
    EXPECT_EQ(windows_taskbar::cached_window_image(5), std::nullopt);
    windows_taskbar::forget_window_image(5);  // forgetting twice is harmless
}

}  // namespace
