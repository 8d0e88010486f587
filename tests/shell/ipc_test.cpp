#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "shell/access.hpp"
#include "shell/builtin_services.hpp"
#include "shell/ipc.hpp"

namespace {

struct Answer {
    bool ok;
    shell::Json value;
};

TEST(Reply, AnswersExactlyOnceEvenWhenRacedOrDropped) {
    std::vector<Answer> answers;
    std::mutex mutex;
    auto sink = [&](bool ok, const shell::Json& v) {
        std::lock_guard lock(mutex);
        answers.push_back({ok, v});
    };

    {
        auto reply = std::make_shared<shell::Reply>("cmd", sink);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([reply, i] { i % 2 ? reply->resolve(i) : reply->reject("no"); });
        for (auto& t : threads) t.join();
    }
    ASSERT_EQ(answers.size(), 1u);

    answers.clear();
    { shell::Reply dropped("capture_area", sink); }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].value, "command capture_area ended without an answer");
}

TEST(EventNames, OnlySafeCharactersReachPageScript) {
    for (const char* good : {"active-context-update", "deep-link://new-url", "magic_capture_triggered", "A1"})
        EXPECT_TRUE(shell::is_valid_event_name(good)) << good;
    for (const char* bad : {"", "a b", "x');alert(1)//", "quote\"", "new\nline", "caf\xc3\xa9"})
        EXPECT_FALSE(shell::is_valid_event_name(bad)) << bad;
}

TEST(GrantTable, AdmitsOnlyGrantedCommandsForGrantedWindows) {
    shell::GrantTable grants({"main"}, {"plugin:app|version", "plugin:window|show"});
    EXPECT_TRUE(grants.admits("plugin:app|version", "main"));
    EXPECT_FALSE(grants.admits("plugin:app|version", "second"));
    EXPECT_FALSE(grants.admits("plugin:window|hide", "main"));
    EXPECT_FALSE(grants.admits("plugin:app|Version", "main"));
}

// The router over a grant table for window "main", a service "app" that answers "version", and
// program commands that answer "ping". Whatever reaches a service or a command is counted.
struct RouterFixture {
    static constexpr const char* kToken = "5f3c0a9e17b2d4c6a8e0f2b4d6c8a0e2";
    static constexpr const char* kPage = "pivra-app://localhost/index.html";
    int reached = 0;
    shell::Router router{
        kToken,
        std::make_shared<shell::GrantTable>(std::vector<std::string>{"main"},
                                            std::vector<std::string>{"plugin:app|version", "plugin:app|missing"}),
        [this](std::string_view service, std::string_view command, shell::Request& request) {
            ++reached;
            if (service != "app" || command != "version") return false;
            request.reply->resolve(shell::arguments(request).value("prefix", std::string()) + "0.2.40");
            return true;
        },
        [this](shell::Request& request) {
            ++reached;
            if (request.command != "ping") return false;
            request.reply->resolve("pong");
            return true;
        }};

    std::vector<std::string> send(std::string_view label, std::string_view page, std::string_view text) {
        std::vector<std::string> answers;
        router.route(shell::Message{label, page, text}, [&](std::string answer) { answers.push_back(answer); });
        return answers;
    }
    static std::string call(std::string_view cmd, std::string_view args = "{}") {
        return std::string(R"({"token":")") + kToken + R"(","cmd":")" + std::string(cmd) + R"(","args":)" +
               std::string(args) + "}";
    }
};

TEST(Router, AnswersOurPageAndRefusesEverythingElse) {
    const std::string token = RouterFixture::kToken;
    const std::string wrong_token = std::string(token.size() - 1, '0') + "1";
    std::string oversized = RouterFixture::call("ping", R"({"pad":")");
    oversized.append(shell::kMaxMessageBytes - oversized.size() - 3, 'x');
    oversized += "\"}}";  // exactly at the limit
    struct Row {
        const char* what;
        std::string label;
        std::string page;
        std::string text;
        std::string answer;
        bool reaches;  // a service or a command saw it
    };
    const std::string refused(shell::kRefusedAnswer);
    const std::string page = RouterFixture::kPage;
    const Row rows[] = {
        {"a granted service command", "main", page, RouterFixture::call("plugin:app|version", R"({"prefix":"v"})"),
         R"({"ok":"v0.2.40"})", true},
        {"a program command", "main", page, RouterFixture::call("ping"), R"({"ok":"pong"})", true},
        {"a call without arguments", "main", page, R"({"token":")" + token + R"(","cmd":"ping"})", R"({"ok":"pong"})",
         true},
        {"a wrong token", "main", page, R"({"token":")" + wrong_token + R"(","cmd":"ping","args":{}})", refused, false},
        {"a token that is only the start of ours", "main", page,
         R"({"token":")" + token.substr(0, 8) + R"(","cmd":"ping","args":{}})", refused, false},
        {"our token followed by more", "main", page, R"({"token":")" + token + R"(0","cmd":"ping","args":{}})", refused,
         false},
        {"no token", "main", page, R"({"cmd":"ping","args":{}})", refused, false},
        {"the token after the command", "main", page, R"({"cmd":"ping","token":")" + token + R"("})", refused, false},
        {"a page of another origin", "main", "https://example.com/", RouterFixture::call("ping"), refused, false},
        {"an origin that only starts like ours", "main", "pivra-app://localhost.example.com/",
         RouterFixture::call("ping"), refused, false},
        {"no page", "main", "", RouterFixture::call("ping"), refused, false},
        {"a message over the size limit", "main", page, oversized + " ", refused, false},
        {"text that is not JSON after the token", "main", page, R"({"token":")" + token + R"(",)", refused, false},
        {"a command that is not a name", "main", page, R"({"token":")" + token + R"(","cmd":5})", refused, false},
        {"a granted command for another window", "second", page, RouterFixture::call("plugin:app|version"),
         R"({"err":"Command plugin:app|version not allowed by ACL"})", false},
        {"an ungranted service command", "main", page, RouterFixture::call("plugin:window|hide"),
         R"({"err":"Command plugin:window|hide not allowed by ACL"})", false},
        {"a granted command that no service has", "main", page, RouterFixture::call("plugin:app|missing"),
         R"({"err":"Command plugin:app|missing not found"})", true},
        {"an unknown command", "main", page, RouterFixture::call("nope"), R"({"err":"Command nope not found"})", true},
    };
    for (const Row& row : rows) {
        RouterFixture fixture;
        const auto answers = fixture.send(row.label, row.page, row.text);
        ASSERT_EQ(answers.size(), 1u) << row.what;
        EXPECT_EQ(answers[0], row.answer) << row.what;
        EXPECT_EQ(fixture.reached > 0, row.reaches) << row.what;
    }
    // Exactly at the limit the message is still read.
    RouterFixture fixture;
    EXPECT_EQ(oversized.size(), shell::kMaxMessageBytes);
    EXPECT_EQ(fixture.send("main", page, oversized), std::vector<std::string>{R"({"ok":"pong"})"});
}

TEST(Router, ReadsArgumentsOfManyKeysInLinearTime) {
    // An object of 200 000 keys: the reading that kept key order took minutes on this.
    std::string args = "{";
    for (int i = 0; i < 200000; ++i) args += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    args += "}";
    RouterFixture fixture;
    EXPECT_EQ(fixture.send("main", RouterFixture::kPage, RouterFixture::call("ping", args)),
              std::vector<std::string>{R"({"ok":"pong"})"});
}

}  // namespace
