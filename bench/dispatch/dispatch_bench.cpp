// The dispatcher's cost per call, measured the way the shell sees a call: the page's message text
// is parsed, the request is dispatched and answered, and the answer is written as text.

#include <benchmark/benchmark.h>

#include <string>

#include "fake_host.hpp"
#include "lib/dispatcher.hpp"

namespace {

using common::Json;

void dispatch_text(benchmark::State& state, const char* message_text) {
    pivra::testing::FakeWindow window;
    pivra::testing::FakeHost host;
    host.window = &window;
    std::string answer;
    for (auto _ : state) {
        Json message = Json::parse(message_text);
        shell::Request request;
        request.command = message["cmd"].get<std::string>();
        request.payload = message.contains("args") ? message["args"] : Json::object();
        request.window_label = "main";
        request.reply = std::make_shared<shell::Reply>(request.command, [&answer](bool ok, const Json& value) {
            answer = common::dump_json(Json{{ok ? "ok" : "err", value}});
        });
        pivra::dispatch(host, request);
        benchmark::DoNotOptimize(answer);
    }
    state.SetLabel(answer);
}

// A synchronous command with three arguments and a real body (the 2-pixel agreement test).
BENCHMARK_CAPTURE(dispatch_text, update_window_state,
                  R"({"token":"0123456789abcdef","cmd":"update_window_state","args":{"scaleFactor":1.25,"x":0,"y":0}})");
// Three text arguments, two of them optional.
BENCHMARK_CAPTURE(dispatch_text, launch_application,
                  R"({"token":"0123456789abcdef","cmd":"launch_application",)"
                  R"("args":{"process":"firefox.exe","path":null,"aumid":"firefox.desktop"}})");

// The floor under both: parsing the message text alone.
void parse_only(benchmark::State& state) {
    for (auto _ : state) {
        Json message = Json::parse(
            R"({"token":"0123456789abcdef","cmd":"update_window_state","args":{"scaleFactor":1.25,"x":0,"y":0}})");
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(parse_only);

}  // namespace

BENCHMARK_MAIN();
