// Global shortcuts against the test run's X server: key strokes sent with XTest, as a user's
// keyboard would send them, reach the handler as pressed and released; a combination that
// another client holds is refused and leaves nothing grabbed. Skips without a display.

// gtest first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/global_keys.hpp"

namespace {

using platform::KeyTransition;
using Event = std::pair<std::uint64_t, KeyTransition>;

class GlobalKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test run's X display";
        std::string error;
        keys_ = platform::connect_global_keys(
            [this](std::uint64_t id, KeyTransition transition) {
                std::lock_guard lock(mutex_);
                events_.emplace_back(id, transition);
                changed_.notify_all();
            },
            error);
        ASSERT_TRUE(keys_) << error;
        input_ = XOpenDisplay(nullptr);
        ASSERT_TRUE(input_);
    }

    void TearDown() override {
        keys_.reset();
        if (input_) XCloseDisplay(input_);
    }

    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(input_, XKeysymToKeycode(input_, sym), down ? True : False, CurrentTime);
        XSync(input_, False);
    }

    // Holds the modifiers, strikes the key, lets go in reverse order.
    void strike(std::vector<KeySym> modifiers, KeySym sym) {
        for (KeySym m : modifiers) key(m, true);
        key(sym, true);
        key(sym, false);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key(*m, false);
    }

    void toggle(KeySym lock) {
        key(lock, true);
        key(lock, false);
    }

    // The events that arrived once `count` of them are there (or after a generous wait).
    std::vector<Event> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
        return events_;
    }

    std::unique_ptr<platform::GlobalKeys> keys_;
    Display* input_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

const Event pressed(std::uint64_t id) { return {id, KeyTransition::Pressed}; }
const Event released(std::uint64_t id) { return {id, KeyTransition::Released}; }

TEST_F(GlobalKeysTest, ACombinationArrivesPressedAndReleasedInEveryLockState) {
    ASSERT_EQ(keys_->grab(7, {platform::kControl | platform::kAlt, "J"}), std::nullopt);
    ASSERT_EQ(keys_->grab(8, {platform::kShift | platform::kSuper, "F9"}), std::nullopt);

    strike({XK_Control_L, XK_Alt_L}, XK_j);
    toggle(XK_Caps_Lock);
    strike({XK_Control_L, XK_Alt_L}, XK_j);
    toggle(XK_Caps_Lock);
    toggle(XK_Num_Lock);
    strike({XK_Control_L, XK_Alt_L}, XK_j);
    toggle(XK_Caps_Lock);
    strike({XK_Shift_L, XK_Super_L}, XK_F9);
    toggle(XK_Caps_Lock);
    toggle(XK_Num_Lock);
    // Other modifiers held make another combination: nothing for this one; the next strike shows
    // that nothing was left over.
    strike({XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_j);
    strike({XK_Alt_L}, XK_j);
    strike({XK_Shift_L, XK_Super_L}, XK_F9);

    const std::vector<Event> expected = {pressed(7),  released(7), pressed(7),  released(7), pressed(7),
                                         released(7), pressed(8),  released(8), pressed(8),  released(8)};
    EXPECT_EQ(wait_for(expected.size()), expected);
}

TEST_F(GlobalKeysTest, AHeldKeyGivesOnePressAndTheReleaseFollowsTheKey) {
    ASSERT_EQ(keys_->grab(1, {platform::kAlt | platform::kShift, "K"}), std::nullopt);
    ASSERT_EQ(keys_->grab(2, {platform::kAlt, "F8"}), std::nullopt);
    key(XK_Alt_L, true);
    key(XK_Shift_L, true);
    key(XK_k, true);
    key(XK_k, true);  // the key repeats while held
    key(XK_k, true);
    key(XK_Shift_L, false);  // modifiers let go before the key
    key(XK_Alt_L, false);
    key(XK_k, false);
    strike({XK_Alt_L}, XK_F8);
    const std::vector<Event> expected = {pressed(1), released(1), pressed(2), released(2)};
    EXPECT_EQ(wait_for(expected.size()), expected);
}

TEST_F(GlobalKeysTest, ReleasedCombinationsAreSilent) {
    ASSERT_EQ(keys_->grab(1, {platform::kControl | platform::kAlt, "U"}), std::nullopt);
    ASSERT_EQ(keys_->grab(2, {platform::kControl | platform::kAlt, "I"}), std::nullopt);
    keys_->release(1);
    strike({XK_Control_L, XK_Alt_L}, XK_u);
    strike({XK_Control_L, XK_Alt_L}, XK_i);
    EXPECT_EQ(wait_for(2), (std::vector<Event>{pressed(2), released(2)}));
}

TEST_F(GlobalKeysTest, ACombinationHeldByAnotherClientIsRefusedAndLeavesNothingGrabbed) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const Window root = DefaultRootWindow(other);
    const KeyCode k = XKeysymToKeycode(other, XK_k);
    // The other client holds the combination only while Caps Lock is on.
    XGrabKey(other, k, ControlMask | Mod1Mask | LockMask, root, True, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    auto error = keys_->grab(3, {platform::kControl | platform::kAlt, "K"});
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("already taken by another application"), std::string::npos) << *error;

    // The lock states that were free are free again: a third client can take them.
    Display* third = XOpenDisplay(nullptr);
    ASSERT_TRUE(third);
    xcb_connection_t* connection = XGetXCBConnection(third);
    auto cookie =
        xcb_grab_key_checked(connection, 1, root, ControlMask | Mod1Mask, k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* refused = xcb_request_check(connection, cookie);
    EXPECT_EQ(refused, nullptr);
    std::free(refused);
    XCloseDisplay(third);
    XCloseDisplay(other);

    EXPECT_EQ(keys_->grab(3, {platform::kControl | platform::kAlt, "K"}), std::nullopt);
}

TEST_F(GlobalKeysTest, KeysWithoutAKeyboardKeyAreRefused) {
    EXPECT_TRUE(keys_->grab(1, {platform::kControl, "LButton"}).has_value());
    EXPECT_TRUE(keys_->grab(2, {platform::kControl, "NoSuchKey"}).has_value());
}

}  // namespace
