// The real program's setup, shell and commands over a test page, for the overlay's X11 tests.
//
// The page reports every mouse press and key press that reaches it. Standard input takes one
// command per line, "<name> <JSON arguments>", dispatched as the page would call it; standard
// output says what happened:
//   window <id>                    the overlay's X window, once setup has run
//   page ready | page press X Y | page key K
//   answer <name> ok|err <JSON>
// The program ends when its standard input closes.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "lib/commands.hpp"
#include "lib/context.hpp"
#include "lib/deep_link_state.hpp"
#include "lib/magic_shortcut_state.hpp"
#include "lib/setup.hpp"
#include "platform/threads.hpp"
#include "screen/interaction_state.hpp"
#include "shell/app.hpp"
#include "voice/voice_state.hpp"

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8">
<style>html, body { margin: 0; width: 100%; height: 100%; background: transparent; }</style>
</head><body><script>
  const report = (args) => window.__PIVRA_HOST__.invoke('test_page_event', args).catch(() => {});
  document.addEventListener('mousedown', (e) => report({kind: 'press', x: e.clientX, y: e.clientY}));
  document.addEventListener('keydown', (e) => report({kind: 'key', key: e.key}));
  report({kind: 'ready'});
</script></body></html>)";

class TestPage final : public shell::AssetProvider {
public:
    std::optional<std::string> get(std::string_view key) const override {
        if (key == "/index.html") return std::string(kPage);
        return std::nullopt;
    }
    std::vector<std::string_view> keys() const override { return {"/index.html"}; }
    std::span<const std::string_view> script_hashes() const override { return {}; }
};

void say(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool page_event(shell::Request& request) {
    const shell::ArgsJson& args = shell::arguments(request);
    const std::string kind = args.value("kind", "");
    if (kind == "press")
        say("page press " + std::to_string(args.value("x", 0)) + " " + std::to_string(args.value("y", 0)));
    else if (kind == "key")
        say("page key " + args.value("key", ""));
    else
        say("page " + kind);
    request.reply->resolve(nullptr);
    return true;
}

void read_commands(shell::App& app) {
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto space = line.find(' ');
        std::string name = line.substr(0, space);
        shell::Json args =
            space == std::string::npos ? shell::Json::object() : shell::Json::parse(line.substr(space + 1));
        app.run_on_main([&app, name, args] {
            shell::Request request;
            request.command = name;
            request.payload = args;
            request.window_label = "main";
            request.reply = std::make_shared<shell::Reply>(name, [name](bool ok, const shell::Json& value) {
                say("answer " + name + (ok ? " ok " : " err ") + common::dump_json(value));
            });
            if (!pivra::dispatch_command(app, request)) request.reply->reject("no such command");
        });
    }
    app.exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    platform::init_windowing_threads();
    static TestPage page;
    shell::AppBuilder builder;
    builder.manage_shared(std::make_shared<pivra::screen::InteractionState>());
    builder.manage(pivra::make_magic_shortcut_state());
    builder.manage_shared(std::make_shared<pivra::DeepLinkState>());
    builder.manage(pivra::voice::VoiceState{});
    builder.invoke_handler([](shell::App& app, shell::Request& request) {
        if (request.command == "test_page_event") return page_event(request);
        return pivra::dispatch_command(app, request);
    });
    builder.setup([](shell::App& app) {
        pivra::setup_app(app);
        if (shell::Window* window = app.window("main")) say("window " + std::to_string(window->native_handle()));
        std::thread(read_commands, std::ref(app)).detach();
    });
    shell::Context context = pivra::generate_context();
    context.assets = &page;
    const int code = builder.run(std::move(context), std::vector<std::string>(argv, argv + argc));
    std::fflush(nullptr);
    std::_Exit(code);
}
