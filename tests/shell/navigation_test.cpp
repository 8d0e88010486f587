// Which addresses the web view loads, which it refuses, and which go to the desktop.

#include "shell/navigation.hpp"

#include <gtest/gtest.h>

namespace {

using shell::NavigationStage;
using shell::NavigationVerdict;

constexpr std::string_view kOrigin = "pivra-app://localhost";

TEST(Navigation, TheMainFrameHoldsOnlyOurOwnDocuments) {
    struct Case {
        const char* address;
        NavigationVerdict verdict;
    };
    const Case cases[] = {
        {"pivra-app://localhost/index.html", NavigationVerdict::load},
        {"pivra-app://localhost", NavigationVerdict::load},
        {"pivra-app://localhost/index.html#/notes", NavigationVerdict::load},
        {"about:blank", NavigationVerdict::refuse},
        {"about:srcdoc", NavigationVerdict::refuse},
        {"data:text/html,<b>x</b>", NavigationVerdict::refuse},
        {"blob:pivra-app://localhost/5b2c0c1e-8e0f-4d5c-9c1e-000000000000", NavigationVerdict::refuse},
        {"pivra-app://localhost.evil/index.html", NavigationVerdict::refuse},
        {"pivra-app://localhost@evil/", NavigationVerdict::refuse},
        {"https://pivra.app/", NavigationVerdict::refuse},
        {"", NavigationVerdict::refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::decide_navigation({c.address, NavigationStage::main_frame_document}, kOrigin), c.verdict)
            << c.address;
}

TEST(Navigation, FramesLoadOursAndWhatThePageMadeAndTheUserAloneOpensLinks) {
    struct Case {
        const char* address;
        NavigationStage stage;
        bool link_click;
        bool user_gesture;
        NavigationVerdict verdict;
    };
    using enum NavigationVerdict;
    const auto nav = NavigationStage::navigation;
    const auto win = NavigationStage::new_window;
    const Case cases[] = {
        // Loads in a frame: ours and what the page made itself, with or without the user.
        {"pivra-app://localhost/index.html", nav, false, false, load},
        {"about:blank", nav, false, false, load},
        {"about:srcdoc", nav, false, false, load},
        {"data:text/html,hi", nav, false, false, load},
        {"blob:pivra-app://localhost/5b2c0c1e", nav, true, true, load},
        // A frame merely loading an address: nothing loads, nothing opens.
        {"https://pivra.app/frame", nav, false, false, refuse},
        {"https://pivra.app/frame", nav, false, true, refuse},
        {"https://pivra.app/link", nav, true, false, refuse},
        // The user's click on a web, mail or telephone link.
        {"https://pivra.app/link", nav, true, true, hand_to_desktop},
        {"http://localhost:5173/", nav, true, true, hand_to_desktop},
        {"mailto:support@pivra.app", nav, true, true, hand_to_desktop},
        {"tel:0301234567", nav, true, true, hand_to_desktop},
        {"file:///etc/passwd", nav, true, true, refuse},
        {"javascript:alert(1)", nav, true, true, refuse},
        {"ftp://example.com/", nav, true, true, refuse},
        // New windows: never one of ours; an address the user asked for goes to the desktop.
        {"https://pivra.app/open", win, false, true, hand_to_desktop},
        {"https://pivra.app/open", win, true, true, hand_to_desktop},
        {"https://pivra.app/open", win, true, false, refuse},
        {"about:blank", win, false, true, refuse},
        {"pivra-app://localhost/index.html", win, true, true, refuse},
        {"data:text/html,hi", win, true, true, refuse},
    };
    for (const Case& c : cases) {
        shell::NavigationRequest request{c.address, c.stage, c.link_click, c.user_gesture};
        EXPECT_EQ(shell::decide_navigation(request, kOrigin), c.verdict)
            << c.address << (c.stage == win ? " new window" : "") << " link " << c.link_click << " gesture "
            << c.user_gesture;
    }
}

}  // namespace
