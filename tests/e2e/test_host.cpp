// The real shell and context with three extra commands, so a test can make native code send an
// event, print what the page saw, or read how long the main thread was last held and how much
// processor time it used; the file service,
// so a page can write what it must keep before the program ends; and, for a test that must not drive
// the web view by automation (automation answers the page's file choosers itself), a script of the
// test's own that is run in the page again and again.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "lib/commands.hpp"
#include "lib/context.hpp"
#include "platform/threads.hpp"
#include "shell/app.hpp"
#include "shell/services/services.hpp"
#include "shell/web_window.hpp"

namespace {

// The main thread's longest gap between two ticks of a 5 ms timer since it was last asked: what a
// test reads to see whether anything held the main thread.
struct StallProbe {
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};

    void tick(shell::App& app) {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
        app.run_on_main_after(std::chrono::milliseconds(5), [this, &app] { tick(app); });
    }
    double take() {
        const auto now = std::chrono::steady_clock::now();
        const auto gap = std::max(longest, now - last);
        longest = {};
        return std::chrono::duration<double, std::milli>(gap).count();
    }
};

void keep_running(shell::App& app, std::string script) {
    if (auto* window = dynamic_cast<shell::WebWindow*>(app.window("main"))) window->evaluate_script(script);
    app.run_on_main_after(std::chrono::milliseconds(300), [&app, script] { keep_running(app, script); });
}

}  // namespace

int main(int argc, char** argv) {
    platform::init_windowing_threads();
    shell::AppBuilder builder;
    static StallProbe stalls;
    builder.service(shell::make_file_service());
    builder.invoke_handler([](shell::App& app, shell::Request& request) {
        if (request.command == "take_main_thread_stall") {
            // On the main thread: its longest gap since the last call, and the processor time it has
            // used in all, in ms.
            timespec used{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            request.reply->resolve(
                {{"stall", stalls.take()}, {"cpu", static_cast<double>(used.tv_sec) * 1e3 + used.tv_nsec / 1e6}});
            return true;
        }
        if (request.command == "print_test_note") {  // the page's record for a test that reads our output
            std::printf("note %s\n", shell::arguments(request).value("note", "").c_str());
            std::fflush(stdout);
            request.reply->resolve(nullptr);
            return true;
        }
        if (request.command != "emit_test_event") return pivra::dispatch_command(app, request);
        const shell::ArgsJson args = shell::arguments(request);
        // Sent from a worker thread, as the watchers do.
        app.spawn([&app, args, reply = request.reply] {
            app.emit(args.value("event", ""), shell::Json(args.value("payload", shell::ArgsJson())));
            reply->resolve(nullptr);
        });
        return true;
    });
    const char* script = std::getenv("PIVRA_TEST_PAGE_SCRIPT");
    builder.setup([script = std::string(script ? script : "")](shell::App& app) {
        stalls.tick(app);
        if (!script.empty()) keep_running(app, script);
    });
    int code = builder.run(pivra::generate_context(), std::vector<std::string>(argv, argv + argc));
    std::fflush(nullptr);
    std::_Exit(code);
}
