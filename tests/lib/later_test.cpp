// Bodies that answer after they return: from a thread of their own, after a timer, or never.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "lib/dispatcher.hpp"
#include "lib/fake_host.hpp"

namespace pivra {
namespace {

using namespace std::chrono_literals;
using common::Json;
using testing::Call;
using testing::FakeHost;

std::string answer_text(const std::vector<testing::Answer>& answers) {
    if (answers.size() != 1) return "<" + std::to_string(answers.size()) + " answers>";
    return (answers[0].ok ? "ok " : "err ") + common::dump_json(answers[0].value);
}

// Hands the thread's result over when the test says so.
std::promise<void>* g_go = nullptr;

const Command kFromThread{"from_thread", Runs::sync, [](Arguments& a, Later later) {
                              const std::string name = a.text("name");
                              std::thread([later, name, go = g_go->get_future()]() mutable {
                                  go.wait();
                                  later.resolve("hello " + name);
                                  later.resolve("again");  // ignored: the first answer stands
                              }).detach();
                          }};

// The result after 120 ms, unless the 5 s limit comes first; both timers stay set.
const Command kAfterTimer{"after_timer", Runs::sync, [](Arguments& a, Later later) {
                              a.app().after(120ms, [later](Host&) { later.resolve("done"); });
                              a.app().after(5s, [later](Host&) { later.reject("timed out"); });
                          }};

const Command kDropsReply{"drops_reply", Runs::sync, [](Arguments&, Later) {}};

const Command kThrowsAfterTaking{"throws", Runs::async, [](Arguments& a, Later later) {
                                     a.app().after(10ms, [later](Host&) { later.resolve("late"); });
                                     throw std::runtime_error("broken");
                                 }};

TEST(AnswersLater, FromAnotherThreadExactlyOnce) {
    FakeHost host;
    std::promise<void> go;
    g_go = &go;
    Call call("from_thread", Json{{"name", "page"}});
    run_command(kFromThread, host, call.request);
    call.release();
    EXPECT_TRUE(call.answers->empty()) << "answered before the thread had its result";

    go.set_value();
    for (int i = 0; i < 2000 && call.answers->empty(); ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(5ms);  // room for a second answer, which must not come
    EXPECT_EQ(answer_text(*call.answers), "ok \"hello page\"");
    g_go = nullptr;
}

TEST(AnswersLater, AfterATimerExactlyOnceWithoutAWorker) {
    FakeHost host;
    Call call("after_timer", Json::object());
    run_command(kAfterTimer, host, call.request);
    call.release();
    EXPECT_TRUE(host.tasks.empty()) << "a worker was taken to wait";
    EXPECT_EQ(host.timers.size(), 2u);

    host.advance(119ms);
    EXPECT_TRUE(call.answers->empty());
    host.advance(1ms);
    EXPECT_EQ(answer_text(*call.answers), "ok \"done\"");
    host.advance(10s);  // the limit still runs, and changes nothing
    EXPECT_TRUE(host.timers.empty());
    EXPECT_EQ(answer_text(*call.answers), "ok \"done\"");
}

TEST(AnswersLater, TheGuardAnswersWhatIsDroppedOrThrown) {
    FakeHost host;
    {
        Call call("drops_reply", Json::object());
        run_command(kDropsReply, host, call.request);
        call.release();
        EXPECT_EQ(answer_text(*call.answers), "err \"command drops_reply ended without an answer\"");
    }
    {
        // The timer that held the answer is dropped unrun (the program ends first).
        Call call("after_timer", Json::object());
        run_command(kAfterTimer, host, call.request);
        call.release();
        EXPECT_TRUE(call.answers->empty());
        host.timers.clear();
        EXPECT_EQ(answer_text(*call.answers), "err \"command after_timer ended without an answer\"");
    }
    {
        // The failure answers at once; the timer's answer that comes after is ignored.
        Call call("throws", Json::object());
        run_command(kThrowsAfterTaking, host, call.request);
        call.release();
        host.run_tasks();
        EXPECT_EQ(answer_text(*call.answers), "err \"throws failed: broken\"");
        host.advance(1s);
        EXPECT_EQ(answer_text(*call.answers), "err \"throws failed: broken\"");
    }
    {
        // An argument that cannot be read answers before the body takes the answer.
        Call call("from_thread", Json{{"name", 3}});
        run_command(kFromThread, host, call.request);
        call.release();
        EXPECT_EQ(answer_text(*call.answers),
                  "err \"invalid args `name` for command `from_thread`: expected a string, found the integer 3\"");
    }
}

}  // namespace
}  // namespace pivra
