#include "windows_taskbar/thumbnails.hpp"

#include <gtest/gtest.h>

#include "common/json.hpp"
#include "fakes/fake_capture.hpp"
#include "screen/fakes.hpp"
#include "windows_taskbar/transition_data.hpp"

namespace {

using capture_fakes::FakeThumbnails;

TEST(Thumbnails, RegisterUnregisterAndReplace) {
    FakeThumbnails thumbnails;
    constexpr platform::WindowHandle source = 0x700001, destination = 0x800001;
    EXPECT_EQ(windows_taskbar::unregister_dwm_thumbnail(thumbnails, source).value, false);

    auto outcome = windows_taskbar::register_dwm_thumbnail(thumbnails, source, destination);
    ASSERT_TRUE(outcome.ok) << outcome.value;
    EXPECT_EQ(outcome.value, true);
    const auto first = thumbnails.next;
    ASSERT_TRUE(windows_taskbar::register_dwm_thumbnail(thumbnails, source, destination).ok);
    // Only the newest one lives; the earlier is taken away, not left behind unreachable.
    EXPECT_EQ(thumbnails.live, (std::set<platform::Thumbnails::Id>{first + 1}));
    ASSERT_EQ(thumbnails.placed.size(), 2u);
    EXPECT_EQ(thumbnails.placed.back().second, (platform::WindowRect{0, 0, 200, 112}));

    EXPECT_EQ(windows_taskbar::unregister_dwm_thumbnail(thumbnails, source).value, true);
    EXPECT_EQ(windows_taskbar::unregister_dwm_thumbnail(thumbnails, source).value, false);
    EXPECT_TRUE(thumbnails.live.empty());
}

TEST(Thumbnails, FailuresOfEachStep) {
    FakeThumbnails thumbnails;
    constexpr platform::WindowHandle source = 0x700002, destination = 0x800002;

    thumbnails.create_error = "the destination is not a top-level window of this program";
    auto outcome = windows_taskbar::register_dwm_thumbnail(thumbnails, source, destination);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value, "DwmRegisterThumbnail failed: the destination is not a top-level window of this program");
    EXPECT_EQ(windows_taskbar::unregister_dwm_thumbnail(thumbnails, source).value, false);  // nothing stored

    thumbnails.create_error.clear();
    thumbnails.place_error = "the destination window has gone";
    outcome = windows_taskbar::register_dwm_thumbnail(thumbnails, source, destination);
    EXPECT_EQ(outcome.value, "DwmUpdateThumbnailProperties failed: the destination window has gone");

    thumbnails.remove_error = "no such thumbnail";
    outcome = windows_taskbar::unregister_dwm_thumbnail(thumbnails, source);  // the entry was kept
    EXPECT_EQ(outcome.value, "DwmUnregisterThumbnail failed: no such thumbnail");
    EXPECT_EQ(windows_taskbar::unregister_dwm_thumbnail(thumbnails, source).value, false);  // and is gone now
}

TEST(TransitionData, NumbersInLogicalPixels) {
    overlay_fakes::FakeGeometry geometry;
    geometry.rect = {300, 150, 1200, 900};
    auto no_picture = [](platform::WindowHandle) { return std::optional<std::string>(); };
    auto data = windows_taskbar::window_transition_data(0x900001, 1.5, geometry, no_picture);
    EXPECT_EQ(common::dump_json(data["rect"]), "[200.0,100.0,800.0,600.0]");
    EXPECT_EQ(common::dump_json(data["restore_rect"]), "[200.0,100.0,800.0,600.0]");

    // Handle 0: no picture asked for, zero rectangles.
    bool asked = false;
    data = windows_taskbar::window_transition_data(0, 1.5, geometry, [&](platform::WindowHandle) {
        asked = true;
        return std::optional<std::string>("x");
    });
    EXPECT_FALSE(asked);
    EXPECT_EQ(common::dump_json(data),
              R"({"image":null,"rect":[0.0,0.0,0.0,0.0],"restore_rect":[0.0,0.0,0.0,0.0],"minimized":false})");

    // Minimized: far off screen now, back where it lay later, and the picture it had.
    geometry.iconic = true;
    data = windows_taskbar::window_transition_data(0x900001, 2.0, geometry, [](platform::WindowHandle) {
        return std::optional<std::string>("data:image/jpeg;base64,AA==");
    });
    EXPECT_EQ(common::dump_json(data),
              R"({"image":"data:image/jpeg;base64,AA==","rect":[-16000.0,-16000.0,600.0,450.0],)"
              R"("restore_rect":[150.0,75.0,600.0,450.0],"minimized":true})");

    // Unreadable rectangle: zeros; a scale that gives no finite number: null.
    geometry.iconic = false;
    geometry.readable = false;
    data = windows_taskbar::window_transition_data(0x900001, 1.0, geometry, no_picture);
    EXPECT_EQ(common::dump_json(data["rect"]), "[0.0,0.0,0.0,0.0]");
    geometry.readable = true;
    data = windows_taskbar::window_transition_data(0x900001, 0.0, geometry, no_picture);
    EXPECT_EQ(common::dump_json(data["rect"]), "[null,null,null,null]");
}

}  // namespace
