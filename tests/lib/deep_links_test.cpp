// Deep links, second starts and the tray's handlers over a window that records what is asked of it.

#include "lib/deep_links.hpp"

#include <gtest/gtest.h>

#include "lib/boot.hpp"
#include "lib/tray.hpp"

namespace {

using common::Json;
using Event = shell::TrayIconEvent;

class RecordingWindow final : public shell::Window {
public:
    std::vector<std::string> calls;

    const std::string& label() const override { return label_; }
    std::uint64_t native_handle() const override { return 1; }
    void show() override { calls.push_back("show"); }
    void hide() override { calls.push_back("hide"); }
    bool is_visible() const override { return false; }
    void unminimize() override { calls.push_back("unminimize"); }
    void set_focus() override { calls.push_back("set_focus"); }
    void set_always_on_top(bool) override { calls.push_back("set_always_on_top"); }
    void set_title(const std::string&) override {}
    void set_decorations(bool) override {}
    void set_shadow(bool) override {}
    double scale_factor() const override { return 1.0; }
    shell::Rect inner_rect() const override { return {}; }
    void set_input_everywhere() override {}
    void set_input_region(const std::vector<shell::Rect>&) override {}
    void close() override {}

private:
    std::string label_ = "main";
};

const std::vector<std::string> kForward = {"show", "unminimize", "set_focus"};

// WINDOW_REVEALED is process-wide; each test sets it and puts it back.
class Revealed {
public:
    explicit Revealed(bool value) : old_(pivra::WINDOW_REVEALED.exchange(value)) {}
    ~Revealed() { pivra::WINDOW_REVEALED.store(old_); }

private:
    bool old_;
};

TEST(DeepLinkEvent, KeepsAndAnnouncesOnlyWhollyValidLists) {
    struct Case {
        const char* name;
        Json payload;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"one valid, one invalid", Json::array({"pivra://auth?id_token=a", "not a url"}), {}},
        {"empty list", Json::array(), {}},
        {"not JSON", Json("[\"pivra://a\""), {}},
        {"not an array", Json::object({{"url", "pivra://a"}}), {}},
        {"an array in a string that is not", Json("{\"url\":\"pivra://a\"}"), {}},
        {"a number among URLs", Json::array({"pivra://a", 3}), {}},
        {"a relative URL", Json::array({"/auth?id_token=a"}), {}},
        {"two valid",
         Json::array({"pivra://auth?id_token=a", "https://Example.com"}),
         {"pivra://auth?id_token=a", "https://example.com/"}},
        {"two valid, as JSON text", Json("[\"pivra://b\",\"pivra://b\"]"), {"pivra://b", "pivra://b"}},
    };
    for (const Case& c : cases) {
        pivra::DeepLinkState state;
        state.pending.set({"pivra://earlier"});
        std::vector<Json> sent;
        pivra::accept_deep_link_urls(state, c.payload, [&](Json list) { sent.push_back(std::move(list)); });

        std::vector<std::string> expected = {"pivra://earlier"};
        expected.insert(expected.end(), c.kept.begin(), c.kept.end());
        EXPECT_EQ(state.pending.get(), expected) << c.name;
        if (c.kept.empty()) {
            EXPECT_TRUE(sent.empty()) << c.name;
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.name;
            EXPECT_EQ(sent[0], Json(c.kept)) << c.name;
        }
    }
}

TEST(SecondInstance, AnnouncesTheArgumentsAndBringsTheWindowForwardOnlyAfterTheReveal) {
    const std::vector<std::string> with_link = {"/opt/pivra/pivra", "pivra://auth?id_token=t"};
    for (bool revealed : {false, true}) {
        for (const auto& args : {with_link, std::vector<std::string>{"pivra"}}) {
            Revealed flag(revealed);
            RecordingWindow window;
            std::vector<Json> sent;
            pivra::answer_second_instance(&window, args, [&](Json list) { sent.push_back(std::move(list)); });
            EXPECT_EQ(window.calls, revealed ? kForward : std::vector<std::string>{});
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], Json(args));
        }
    }
}

TEST(SecondInstance, WithoutAWindowNothingHappens) {
    Revealed flag(true);
    int sent = 0;
    pivra::answer_second_instance(nullptr, {"pivra"}, [&](Json) { ++sent; });
    EXPECT_EQ(sent, 0);
}

TEST(TrayIcon, OnlyLeftClicksAfterTheRevealBringTheWindowForward) {
    struct Case {
        const char* name;
        Event event;
        bool acts;
    };
    const std::vector<Case> cases = {
        {"left press", {Event::Kind::click, Event::Button::left, Event::State::down}, true},
        {"left release", {Event::Kind::click, Event::Button::left, Event::State::up}, true},
        {"right press", {Event::Kind::click, Event::Button::right, Event::State::down}, false},
        {"right release", {Event::Kind::click, Event::Button::right, Event::State::up}, false},
        {"middle release", {Event::Kind::click, Event::Button::middle, Event::State::up}, false},
        {"left double click", {Event::Kind::double_click, Event::Button::left, Event::State::down}, false},
        {"enter", {Event::Kind::enter, Event::Button::left, Event::State::down}, false},
        {"move", {Event::Kind::move, Event::Button::left, Event::State::down}, false},
        {"leave", {Event::Kind::leave, Event::Button::left, Event::State::down}, false},
    };
    for (bool revealed : {false, true}) {
        for (const Case& c : cases) {
            Revealed flag(revealed);
            RecordingWindow window;
            pivra::answer_tray_icon_event(&window, c.event);
            EXPECT_EQ(window.calls, revealed && c.acts ? kForward : std::vector<std::string>{})
                << c.name << (revealed ? " after" : " before") << " the reveal";
        }
    }
    Revealed flag(true);
    pivra::answer_tray_icon_event(nullptr, cases[0].event);  // no window: nothing to do, no crash
}

TEST(TrayIcon, ALeftClickActsOnPressAndOnRelease) {
    Revealed flag(true);
    RecordingWindow window;
    pivra::answer_tray_icon_event(&window, {Event::Kind::click, Event::Button::left, Event::State::down});
    pivra::answer_tray_icon_event(&window, {Event::Kind::click, Event::Button::left, Event::State::up});
    std::vector<std::string> twice = kForward;
    twice.insert(twice.end(), kForward.begin(), kForward.end());
    EXPECT_EQ(window.calls, twice);
}

TEST(TrayMenu, QuitEndsWithZeroShowBringsTheRevealedWindowForwardOtherIdsDoNothing) {
    struct Case {
        const char* id;
        std::vector<int> exits;
        bool forward;
    };
    const std::vector<Case> cases = {
        {"quit", {0}, false}, {"show", {}, true},    {"Quit", {}, false}, {"quit ", {}, false}, {"", {}, false},
        {"qui", {}, false},   {"quit\n", {}, false}, {"Show", {}, false}, {"show ", {}, false}, {"settings", {}, false},
    };
    for (bool revealed : {false, true}) {
        for (const Case& c : cases) {
            Revealed flag(revealed);
            RecordingWindow window;
            std::vector<int> exits;
            pivra::answer_tray_menu_event(c.id, &window, [&](int code) { exits.push_back(code); });
            EXPECT_EQ(exits, c.exits) << '"' << c.id << '"';
            EXPECT_EQ(window.calls, revealed && c.forward ? kForward : std::vector<std::string>{})
                << '"' << c.id << '"' << (revealed ? " after" : " before") << " the reveal";
        }
    }
    Revealed flag(true);
    std::vector<int> exits;
    pivra::answer_tray_menu_event("show", nullptr, [&](int code) { exits.push_back(code); });  // no window
    EXPECT_TRUE(exits.empty());
}

}  // namespace
