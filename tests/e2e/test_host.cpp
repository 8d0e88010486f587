// The real shell and context with one extra command, so a test can make native code send an event,
// and the file service, so a page can write what it must keep before the program ends.

#include <cstdio>
#include <cstdlib>

#include "lib/commands.hpp"
#include "lib/context.hpp"
#include "platform/threads.hpp"
#include "shell/app.hpp"
#include "shell/services/services.hpp"

int main(int argc, char** argv) {
    platform::init_windowing_threads();
    shell::AppBuilder builder;
    builder.service(shell::make_file_service());
    builder.invoke_handler([](shell::App& app, shell::Request& request) {
        if (request.command != "emit_test_event") return pivra::dispatch_command(app, request);
        const shell::ArgsJson args = shell::arguments(request);
        // Sent from a worker thread, as the watchers do.
        app.spawn([&app, args, reply = request.reply] {
            app.emit(args.value("event", ""), shell::Json(args.value("payload", shell::ArgsJson())));
            reply->resolve(nullptr);
        });
        return true;
    });
    int code = builder.run(pivra::generate_context(), std::vector<std::string>(argv, argv + argc));
    std::fflush(nullptr);
    std::_Exit(code);
}
