// The cost of a call, measured the way the shell sees it: the page's message text goes through the
// router (origin, token, parse), the request is dispatched and answered, and the answer is written
// as text. And what a message that is refused costs the main thread.

#include <benchmark/benchmark.h>

#include <string>

#include "lib/dispatcher.hpp"
#include "lib/fake_host.hpp"

namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr const char* kPage = "pivra-app://localhost/index.html";

std::string message(const char* cmd, const char* args) {
    return std::string(R"({"token":")") + kToken + R"(","cmd":")" + cmd + R"(","args":)" + args + "}";
}

void route_text(benchmark::State& state, const std::string& text) {
    pivra::testing::FakeWindow window;
    pivra::testing::FakeHost host;
    host.window = &window;
    shell::Router router(kToken, nullptr, nullptr,
                         [&host](shell::Request& request) { return pivra::dispatch(host, request); });
    std::string answer;
    for (auto _ : state) {
        router.route(shell::Message{"main", kPage, text}, [&answer](std::string text) { answer = std::move(text); });
        benchmark::DoNotOptimize(answer);
    }
    state.SetLabel(answer.size() > 80 ? answer.substr(0, 80) + "..." : answer);
}

// A synchronous command with three arguments and a real body (the 2-pixel agreement test).
BENCHMARK_CAPTURE(route_text, update_window_state,
                  message("update_window_state", R"({"scaleFactor":1.25,"x":0,"y":0})"));
// Three text arguments, two of them optional.
BENCHMARK_CAPTURE(route_text, launch_application,
                  message("launch_application", R"({"process":"firefox.exe","path":null,"aumid":"firefox.desktop"})"));

// The floor under both: parsing the message text alone.
void parse_only(benchmark::State& state) {
    const std::string text = message("update_window_state", R"({"scaleFactor":1.25,"x":0,"y":0})");
    for (auto _ : state) {
        common::ArgsJson parsed = common::ArgsJson::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(parse_only);

// An object of about 2 MB with one key per few bytes, the shape that costs a parser most.
std::string many_keys(std::size_t bytes) {
    std::string args = "{";
    for (int i = 0; args.size() < bytes; ++i) args += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    return args + "}";
}

// A frame of another origin, or one without the token, sends 2 MB: refused unread. The budget is
// 5 ms of the main thread.
BENCHMARK_CAPTURE(route_text, refused_2mb_without_token,
                  std::string(R"({"cmd":"plugin:fs|write_text_file","args":)") + many_keys(2 << 20) + "}")
    ->Unit(benchmark::kMicrosecond);
// The same 2 MB with the token: read in near-linear time whatever the number of keys (the command
// then refuses its arguments).
BENCHMARK_CAPTURE(route_text, read_2mb_with_token, message("update_window_state", many_keys(2 << 20).c_str()))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
