// The shell with the program's single-instance, deep-link and tray pieces and nothing else, for the
// tests that run it as separate processes.
//
// It writes what it observes as JSON lines to the file named by PIVRA_TEST_RECORD: "ready" once
// set up, and each "single-instance" event with whether the window was visible then. Lines on its
// standard input: "reveal" marks the overlay revealed, as the page would; "hide" hides the window;
// "visible?" records whether the window is visible. With
// PIVRA_TEST_TRAY set it builds the tray; PIVRA_TEST_NO_ICON takes the icon away first. A failed
// setup ends it with exit code 101, as it ends the program.

#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/boot.hpp"
#include "lib/context.hpp"
#include "lib/deep_links.hpp"
#include "lib/tray.hpp"
#include "platform/threads.hpp"
#include "shell/app.hpp"
#include "shell/services/deep_link.hpp"
#include "shell/services/single_instance.hpp"

namespace {

using common::Json;

void record(const Json& line) {
    static std::mutex mutex;
    const char* path = std::getenv("PIVRA_TEST_RECORD");
    if (!path) return;
    std::lock_guard lock(mutex);
    std::ofstream(path, std::ios::app) << common::dump_json(line) << "\n" << std::flush;
}

gboolean read_command(gint fd, GIOCondition, gpointer data) {
    auto& app = *static_cast<shell::App*>(data);
    static std::string pending;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return G_SOURCE_REMOVE;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        const std::string_view line(pending.data(), end);
        shell::Window* main = app.window("main");
        if (line == "reveal") {
            pivra::WINDOW_REVEALED.store(true);
            record({{"event", "revealed"}});
        } else if (line == "hide") {
            if (main) main->hide();
        } else if (line == "visible?") {
            record({{"event", "visible"}, {"visible", main && main->is_visible()}});
        }
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    platform::init_windowing_threads();
    shell::AppBuilder builder;
    builder.service(std::make_unique<shell::SingleInstanceService>(&pivra::on_second_instance));
    builder.service(std::make_unique<shell::DeepLinkService>());
    builder.manage_shared(std::make_shared<pivra::DeepLinkState>());
    builder.setup([](shell::App& app) {
        app.listen(std::string(pivra::kSecondInstanceEvent), [&app](const Json& payload) {
            shell::Window* main = app.window("main");
            record({{"event", "single-instance"}, {"payload", payload}, {"visible", main && main->is_visible()}});
        });
        app.listen(std::string(shell::kNewUrlEvent),
                   [&app](const Json& payload) { pivra::on_deep_link_urls(app, payload); });
        if (std::getenv("PIVRA_TEST_TRAY")) pivra::build_tray(app);
        g_unix_fd_add(STDIN_FILENO, G_IO_IN, &read_command, &app);
        auto* deep_links = app.service<shell::DeepLinkService>();
        record({{"event", "ready"}, {"launch_link", deep_links ? Json(deep_links->current()) : Json()}});
    });
    shell::Context context = pivra::generate_context();
    if (std::getenv("PIVRA_TEST_NO_ICON")) context.default_icon_png = {};
    int code = 101;
    try {
        code = builder.run(std::move(context), std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
    }
    std::fflush(nullptr);
    std::_Exit(code);
}
