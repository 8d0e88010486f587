#include <gtest/gtest.h>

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

}  // namespace
