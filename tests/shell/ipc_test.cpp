#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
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
// program commands that answer "ping". Whatever reaches a service or a command is counted. The
// message limit is a small one of the test's own.
struct RouterFixture {
    static constexpr const char* kToken = "5f3c0a9e17b2d4c6a8e0f2b4d6c8a0e2";
    static constexpr const char* kPage = "pivra-app://localhost/index.html";
    static constexpr std::size_t kLimit = 4 << 20;
    explicit RouterFixture(shell::RouterOptions options = {}) : router(make_router(std::move(options))) {}

    int reached = 0;
    shell::Router make_router(shell::RouterOptions options) {
        options.max_message_bytes = kLimit;
        return shell::Router{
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
            },
            std::move(options)};
    }
    shell::Router router;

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
    oversized.append(RouterFixture::kLimit - oversized.size() - 3, 'x');
    oversized += "\"}}";  // exactly at the limit
    struct Row {
        const char* what;
        std::string label;
        std::string page;
        std::string text;
        std::string answer;
        bool reaches;  // a service or a command saw it
    };
    const std::string refused = R"({"err":"refused: the message does not come from this program's page"})";
    const std::string no_call = R"({"err":"refused: the message is not a command call"})";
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
        {"a message over the size limit", "main", page, oversized + " ",
         R"x({"err":"refused: the message is too large (4.0 MiB; the limit is 4 MiB)"})x", false},
        {"a foreign message over the size limit", "main", "https://example.com/", std::string(5 << 20, 'x'),
         R"x({"err":"refused: the message is too large (5.0 MiB; the limit is 4 MiB)"})x", false},
        {"text that is not JSON after the token", "main", page, R"({"token":")" + token + R"(",)", no_call, false},
        {"a command that is not a name", "main", page, R"({"token":")" + token + R"(","cmd":5})", no_call, false},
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
    EXPECT_EQ(oversized.size(), RouterFixture::kLimit);
    EXPECT_EQ(fixture.send("main", page, oversized), std::vector<std::string>{R"({"ok":"pong"})"});
}

// Long messages are parsed by the worker runner and dispatched by the main one; short ones are
// answered where they arrive. The tasks are queued here and run by the test, one step at a time.
TEST(Router, ReadsLongMessagesAsideAndDispatchesThemBack) {
    std::vector<std::function<void()>> aside, back;
    shell::RouterOptions options;
    options.read_aside_from = 1024;
    options.aside = [&](std::function<void()> task) { aside.push_back(std::move(task)); };
    options.back = [&](std::function<void()> task) { back.push_back(std::move(task)); };
    RouterFixture fixture(std::move(options));
    auto run = [](std::vector<std::function<void()>>& tasks) {
        auto taken = std::move(tasks);
        tasks.clear();
        for (auto& task : taken) task();
        return taken.size();
    };
    const std::string page = RouterFixture::kPage;
    const std::string pad(2000, 'p');
    std::vector<std::string> answers;
    auto send = [&](std::string_view text) {
        fixture.router.route(shell::Message{"main", page, text},
                             [&](std::string answer) { answers.push_back(answer); });
    };

    // A short call is answered at once, without either runner.
    send(RouterFixture::call("ping"));
    EXPECT_EQ(answers, std::vector<std::string>{R"({"ok":"pong"})"});
    EXPECT_TRUE(aside.empty() && back.empty());

    // A long one: nothing is read while routing; the worker reads a copy of it (the caller's
    // buffer may change once route returns), and the main thread dispatches it.
    answers.clear();
    const int reached = fixture.reached;
    std::string reused = RouterFixture::call("plugin:app|version", R"({"prefix":")" + pad + R"("})");
    send(reused);
    std::fill(reused.begin(), reused.end(), '#');
    EXPECT_EQ(fixture.reached, reached);
    EXPECT_EQ(run(aside), 1u);
    EXPECT_EQ(fixture.reached, reached);
    EXPECT_EQ(run(back), 1u);
    EXPECT_EQ(fixture.reached, reached + 1);
    EXPECT_EQ(answers, std::vector<std::string>{R"({"ok":")" + pad + R"(0.2.40"})"});

    // A long message that is no call is refused by the worker and never comes back.
    answers.clear();
    send(R"({"token":")" + std::string(RouterFixture::kToken) + R"(","pad":")" + pad + "\"");
    run(aside);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(answers, std::vector<std::string>{R"({"err":"refused: the message is not a command call"})"});
}

std::string part(std::string_view id_index_count, std::string_view slice) {
    return std::string(R"({"token":")") + RouterFixture::kToken + R"(","part":")" + std::string(id_index_count) +
           R"("})" + std::string(slice);
}
std::string take(std::string_view id_index) {
    return std::string(R"({"token":")") + RouterFixture::kToken + R"(","take":")" + std::string(id_index) + R"("})";
}

// A long message crosses in parts: each part but the last is taken with {"ok":null}, the last is
// answered as the whole message, and anything out of step refuses the message.
TEST(Router, LongMessagesArriveInParts) {
    const std::string call = RouterFixture::call("plugin:app|version", R"({"prefix":"v"})");
    const std::string a = call.substr(0, 20), b = call.substr(20, 20), c = call.substr(40);
    const std::string taken = R"({"ok":null})", whole = R"({"ok":"v0.2.40"})";
    const std::string out_of_order = R"({"err":"refused: a part of a long message came out of order"})";
    const std::string no_call = R"({"err":"refused: the message is not a command call"})";
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> sent;  // window label, text
        std::vector<std::string> answers;
        int reached;
    };
    auto main = [](std::string text) { return std::pair<std::string, std::string>{"main", std::move(text)}; };
    const Row rows[] = {
        {"three parts in order",
         {main(part("7/0/3", a)), main(part("7/1/3", b)), main(part("7/2/3", c))},
         {taken, taken, whole},
         1},
        {"a part skipped", {main(part("7/0/3", a)), main(part("7/2/3", c))}, {taken, out_of_order}, 0},
        {"a part without its first", {main(part("7/1/3", b))}, {out_of_order}, 0},
        {"a count that changes", {main(part("7/0/3", a)), main(part("7/1/2", b + c))}, {taken, out_of_order}, 0},
        {"a first part starts over (the page was loaded again)",
         {main(part("1/0/3", "junk")), main(part("1/0/3", a)), main(part("1/1/3", b)), main(part("1/2/3", c))},
         {taken, taken, taken, whole},
         1},
        {"two messages at once",
         {main(part("1/0/2", a)), main(part("2/0/2", a)), main(part("2/1/2", b + c)), main(part("1/1/2", b + c))},
         {taken, taken, whole, whole},
         2},
        {"the same id from another window is another message",
         {main(part("3/0/2", a)), {"second", part("3/1/2", b + c)}, main(part("3/1/2", b + c))},
         {taken, out_of_order, whole},
         1},
        {"parts that are no call", {main(part("4/0/2", "{\"x\":")), main(part("4/1/2", "1}"))}, {taken, no_call}, 0},
        {"a header that is not numbers", {main(part("x/0/2", a))}, {no_call}, 0},
        {"a header without its end",
         {main(R"({"token":")" + std::string(RouterFixture::kToken) + R"(","part":"1/0/2)")},
         {no_call},
         0},
    };
    for (const Row& row : rows) {
        RouterFixture fixture;
        std::vector<std::string> answers;
        for (const auto& [label, text] : row.sent)
            fixture.router.route(shell::Message{label, RouterFixture::kPage, text},
                                 [&](std::string answer) { answers.push_back(answer); });
        EXPECT_EQ(answers, row.answers) << row.what;
        EXPECT_EQ(fixture.reached, row.reached) << row.what;
    }

    // The limit counts the whole message, not the part.
    RouterFixture fixture;
    std::vector<std::string> answers;
    const std::string piece(RouterFixture::kLimit / 2, 'x');
    for (const char* header : {"5/0/3", "5/1/3", "5/2/3"})
        fixture.router.route(shell::Message{"main", RouterFixture::kPage, part(header, piece)},
                             [&](std::string answer) { answers.push_back(answer); });
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2], R"x({"err":"refused: the message is too large (more than 6.0 MiB; the limit is 4 MiB)"})x");
    EXPECT_EQ(fixture.reached, 0);

    // A foreign page's parts are refused like its whole messages.
    answers.clear();
    fixture.router.route(shell::Message{"main", "https://example.com/", part("6/0/2", a)},
                         [&](std::string answer) { answers.push_back(answer); });
    EXPECT_EQ(answers,
              std::vector<std::string>{R"({"err":"refused: the message does not come from this program's page"})"});
}

// A long answer is kept and taken in parts that never split a character; each part is taken once,
// only by the window that asked.
TEST(Router, LongAnswersAreTakenInParts) {
    shell::RouterOptions options;
    options.part_bytes = 16;
    RouterFixture fixture(std::move(options));
    auto send = [&](std::string_view label, const std::string& text) {
        std::vector<std::string> answers;
        fixture.router.route(shell::Message{label, RouterFixture::kPage, text},
                             [&](std::string answer) { answers.push_back(answer); });
        return answers.size() == 1 ? answers[0] : "answered " + std::to_string(answers.size()) + " times";
    };
    // Short answers stay whole.
    EXPECT_EQ(send("main", RouterFixture::call("ping")), R"({"ok":"pong"})");

    const std::string prefix = "é😀ab€cdéé😀😀xyzé€€😀";
    // A text answered crosses as the text itself.
    const std::string expected = prefix + "0.2.40";
    const std::string kept = send("main", RouterFixture::call("plugin:app|version", R"({"prefix":")" + prefix + "\"}"));
    const auto parts = shell::Json::parse(kept, nullptr, false);
    ASSERT_TRUE(parts.contains("parts")) << kept;
    const int id = parts["parts"]["id"], count = parts["parts"]["count"];
    ASSERT_GT(count, 2);
    EXPECT_EQ(parts["parts"].value("text", false), true);

    EXPECT_EQ(send("second", take(std::to_string(id) + "/0")), "");  // another window's page
    std::string joined;
    for (int i = 0; i < count; ++i) {
        const std::string slice = send("main", take(std::to_string(id) + "/" + std::to_string(i)));
        EXPECT_FALSE(slice.empty()) << i;
        EXPECT_LE(slice.size(), 16u) << i;
        EXPECT_TRUE(g_utf8_validate(slice.data(), static_cast<gssize>(slice.size()), nullptr)) << i << ": " << slice;
        joined += slice;
    }
    EXPECT_EQ(joined, expected);
    // Taken to the end, the answer is gone.
    EXPECT_EQ(send("main", take(std::to_string(id) + "/0")), "");
    EXPECT_EQ(send("main", take("99/0")), "");
    EXPECT_EQ(send("main", take("1/0/2")), R"({"err":"refused: the message is not a command call"})");
}

// A call may carry one argument's text after it, on a line of its own: the command sees it as that
// argument, whatever it holds, and anything else after a line break is no call.
TEST(Router, ReadsAnArgumentSentAfterTheCall) {
    const std::string token = RouterFixture::kToken;
    const std::string no_call = R"({"err":"refused: the message is not a command call"})";
    auto carrying = [&](std::string_view fields, std::string_view text) {
        return R"({"token":")" + token + R"(","cmd":"plugin:app|version",)" + std::string(fields) + "}\n" +
               std::string(text);
    };
    struct Row {
        const char* what;
        std::string text;
        std::string answer;
    };
    const Row rows[] = {
        {"quotes, backslashes and more lines", carrying(R"("args":{},"body":"prefix")", "a \"b\" \\ c\nd\n"),
         R"({"ok":"a \"b\" \\ c\nd\n0.2.40"})"},
        {"an empty text", carrying(R"("args":{},"body":"prefix")", ""), R"({"ok":"0.2.40"})"},
        {"the text wins over the same argument in the call",
         carrying(R"("args":{"prefix":"old"},"body":"prefix")", "new"), R"({"ok":"new0.2.40"})"},
        {"characters beyond ASCII", carrying(R"("args":{},"body":"prefix")", "é😀"), R"({"ok":"é😀0.2.40"})"},
        {"a call that names no argument for the text", carrying(R"("args":{})", "text"), no_call},
        {"a name that is not a text", carrying(R"("args":{},"body":1)", "text"), no_call},
        {"arguments that are not an object", carrying(R"("args":[],"body":"prefix")", "text"), no_call},
        {"a call that names an argument but sends no text",
         R"({"token":")" + token + R"(","cmd":"plugin:app|version","args":{},"body":"prefix"})", no_call},
    };
    for (const Row& row : rows) {
        RouterFixture fixture;
        EXPECT_EQ(fixture.send("main", RouterFixture::kPage, row.text), std::vector<std::string>{row.answer})
            << row.what;
    }

    // In parts, read aside: the same text arrives whole.
    std::vector<std::function<void()>> tasks;
    shell::RouterOptions options;
    options.read_aside_from = 64;
    options.aside = [&](std::function<void()> task) { tasks.push_back(std::move(task)); };
    options.back = options.aside;
    RouterFixture fixture(std::move(options));
    const std::string text(100, 'x');
    const std::string message = carrying(R"("args":{},"body":"prefix")", text + "\n\"");
    std::vector<std::string> answers;
    const std::size_t half = message.size() / 2;
    for (const auto& [header, slice] : {std::pair{"9/0/2", message.substr(0, half)}, {"9/1/2", message.substr(half)}})
        fixture.router.route(shell::Message{"main", RouterFixture::kPage, part(header, slice)},
                             [&](std::string answer) { answers.push_back(answer); });
    while (!tasks.empty()) {
        auto task = std::move(tasks.front());
        tasks.erase(tasks.begin());
        task();
    }
    EXPECT_EQ(answers, (std::vector<std::string>{R"({"ok":null})", R"({"ok":")" + text + R"(\n\"0.2.40"})"}));
}

// A long answer that is a text crosses as the text itself, unless it holds what cannot cross bare
// (a NUL, bytes that are no UTF-8): that one crosses as JSON, which escapes or replaces them.
TEST(Router, LongTextAnswersCrossAsTheyAre) {
    struct Row {
        const char* what;
        std::string text;  // the argument sent after the call; the answer is it + "0.2.40"
        bool bare;
        std::string value;  // the answer's value as the page reads it
    };
    const std::string plain = "{\"notes\":[\"é😀\\\" \\\\\"]} and more text after it";
    const Row rows[] = {
        {"JSON with quotes and characters beyond ASCII", plain, true, plain + "0.2.40"},
        {"a NUL", std::string("before\0after and more text", 25), false, std::string("before\0after and more text", 25) + "0.2.40"},
        {"bytes that are no UTF-8", "before\xff\xfe" "after and more text", false, "before\xef\xbf\xbd\xef\xbf\xbd" "after and more text0.2.40"},
        {"an encoded surrogate", "before\xed\xa0\x80" "after and more text", false, "before\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" "after and more text0.2.40"},
    };
    for (const Row& row : rows) {
        shell::RouterOptions options;
        options.part_bytes = 16;
        RouterFixture fixture(std::move(options));
        const std::string message = R"({"token":")" + std::string(RouterFixture::kToken) +
                                    R"(","cmd":"plugin:app|version","args":{},"body":"prefix"})" + "\n" + row.text;
        const auto answers = fixture.send("main", RouterFixture::kPage, message);
        ASSERT_EQ(answers.size(), 1u) << row.what;
        const auto told = shell::Json::parse(answers[0], nullptr, false);
        ASSERT_TRUE(told.contains("parts")) << row.what << ": " << answers[0];
        EXPECT_EQ(told["parts"].value("text", false), row.bare) << row.what;
        std::string joined;
        for (int i = 0; i < told["parts"]["count"].get<int>(); ++i) {
            const auto slice =
                fixture.send("main", RouterFixture::kPage, take(std::to_string(told["parts"]["id"].get<int>()) + "/" + std::to_string(i)));
            ASSERT_EQ(slice.size(), 1u);
            EXPECT_EQ(slice[0].find('\0'), std::string::npos) << row.what;
            joined += slice[0];
        }
        const std::string value = row.bare ? joined : shell::Json::parse(joined, nullptr, false).value("ok", std::string("?"));
        EXPECT_EQ(value, row.value) << row.what;
    }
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
