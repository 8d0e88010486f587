// open_external_url: which addresses reach the desktop, trimmed, and what the page is told.

#include <gtest/gtest.h>

#include <vector>

#include "fakes/fake_window_system.hpp"
#include "lib/desktop_commands.hpp"
#include "lib/dispatcher.hpp"
#include "lib/fake_host.hpp"
#include "shell/access.hpp"

namespace {

TEST(OpenExternalUrl, OpensOnlyWebMailAndTelephoneAddresses) {
    struct Case {
        const char* url;
        const char* opened;  // what the desktop was handed; null: nothing
        bool refused;
    };
    const Case cases[] = {
        {"https://pivra.app/help", "https://pivra.app/help", false},
        {"  \thttp://localhost:5173/\n", "http://localhost:5173/", false},
        {"HTTPS://Pivra.app", "HTTPS://Pivra.app", false},
        {"mailto:support@pivra.app?subject=Hi", "mailto:support@pivra.app?subject=Hi", false},
        {"tel:+49301234567", "tel:+49301234567", false},
        {"", nullptr, false},
        {"   \t ", nullptr, false},
        {"file:///etc/passwd", nullptr, true},
        {"/usr/bin/xterm", nullptr, true},
        {"xterm", nullptr, true},
        {"C:\\Windows\\System32\\calc.exe", nullptr, true},
        {"ms-settings:display", nullptr, true},
        {"javascript:alert(1)", nullptr, true},
        {"data:text/html,x", nullptr, true},
        {"https:", nullptr, true},
        {"https://", nullptr, true},
        {"https:///etc/passwd", nullptr, true},
        {"https:pivra.app", nullptr, true},
        {"mailto:", nullptr, true},
        {"https://pivra.app/\nx", nullptr, true},
        {"://pivra.app", nullptr, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> handed;
        auto error = pivra::open_external_url(c.url, [&](const std::string& address) -> std::optional<std::string> {
            handed.push_back(address);
            return std::nullopt;
        });
        EXPECT_EQ(error.has_value(), c.refused) << c.url;
        if (error) {
            EXPECT_EQ(*error, "only http, https, mailto and tel addresses can be opened");
        }
        EXPECT_EQ(handed, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{}) << c.url;
    }
}

TEST(OpenExternalUrl, RefusesAnAddressPastTheLengthLimit) {
    const std::string base = "https://pivra.app/";
    struct Case {
        std::size_t length;
        bool opens;
    };
    for (const Case c :
         {Case{shell::kMaxAddressLength, true}, Case{shell::kMaxAddressLength + 1, false}, Case{3'000'000, false}}) {
        const std::string url = base + std::string(c.length - base.size(), 'x');
        int handed = 0;
        const std::optional<std::string> error =
            pivra::open_external_url(url, [&](const std::string&) -> std::optional<std::string> {
                ++handed;
                return std::nullopt;
            });
        EXPECT_EQ(handed, c.opens ? 1 : 0) << c.length;
        EXPECT_EQ(error, c.opens ? std::nullopt : std::optional<std::string>(shell::kAddressTooLong)) << c.length;
    }
}

TEST(OpenExternalUrl, SaysSoWhenNothingOpened) {
    // The page falls back to its other ways only when it hears of the failure.
    auto error = pivra::open_external_url("tel:0301234567", [](const std::string&) -> std::optional<std::string> {
        return "no application handles tel addresses";
    });
    EXPECT_EQ(error, "no application handles tel addresses");
}

TEST(OpenExternalUrl, AsTheCommandThePageCalls) {
    struct Case {
        const char* url;
        std::optional<std::string> desktop_says;
        const char* answer;  // "ok" + result or "err" + text
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {" https://pivra.app ", std::nullopt, "ok null", {"https://pivra.app"}},
        {"", std::nullopt, "ok null", {}},
        {"file:///etc/passwd", std::nullopt, "err \"only http, https, mailto and tel addresses can be opened\"", {}},
        {"tel:123", "no handler", "err \"no handler\"", {"tel:123"}},
    };
    for (const Case& c : cases) {
        pivra::testing::FakeHost host;
        host.open_failure = c.desktop_says;
        pivra::testing::Call call("open_external_url", shell::Json{{"url", c.url}});
        ASSERT_TRUE(pivra::dispatch(host, call.request));
        ASSERT_EQ(call.answers->size(), 1u);
        const auto& a = call.answers->front();
        EXPECT_EQ((a.ok ? "ok " : "err ") + common::dump_json(a.value), c.answer) << c.url;
        EXPECT_EQ(host.opened, c.opened) << c.url;
    }
}

// get_open_windows reads the desktop of the host it runs on, not a display of its own.
TEST(GetOpenWindows, ListsTheHostsDesktop) {
    fakes::FakeWindowSystem desktop;
    platform::WindowFacts window;
    window.handle = 0x3a00007;
    window.visible = true;
    window.title = "notes.txt - Writer";
    window.class_name = "libreoffice-writer";
    window.pid = 100;
    desktop.windows = {window};
    desktop.processes[100] = {"soffice.bin", "/usr/lib/libreoffice/program/soffice.bin"};

    pivra::testing::FakeHost host;
    for (bool with_desktop : {true, false}) {
        host.windows = with_desktop ? &desktop : nullptr;
        pivra::testing::Call call("get_open_windows", common::Json::object());
        ASSERT_TRUE(pivra::dispatch(host, call.request));
        ASSERT_EQ(call.answers->size(), 1u);
        EXPECT_TRUE((*call.answers)[0].ok);
        const common::Json& list = (*call.answers)[0].value;
        if (!with_desktop) {
            EXPECT_EQ(list, common::Json::array()) << "a host without a desktop lists nothing";
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]["title"], "notes.txt - Writer");
        EXPECT_EQ(list[0]["hwnd"], 0x3a00007);
        EXPECT_EQ(list[0]["process"], "soffice.bin");
    }
}

}  // namespace
