// A program built twice from the updater's code, as versions 0.0.1 and 0.0.2 (PIVRA_PROBE_VERSION).
//
//   update_probe FEED KEY   checks FEED, downloads and installs the release over its own file while
//                           it runs, and starts again as the process service restarts the program;
//                           the new run prints "running <its version>".

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "shell/services/updater_engine.hpp"

int main(int argc, char** argv) {
    if (std::getenv("PIVRA_PROBE_RESTARTED")) {
        std::printf("running %s\n", PIVRA_PROBE_VERSION);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: update_probe FEED KEY\n");
        return 2;
    }
    namespace up = shell::updater;
    up::Settings settings;
    settings.endpoints = {argv[1]};
    settings.pubkey = argv[2];
    settings.current_version = PIVRA_PROBE_VERSION;
    settings.executable = platform::executable_path();
    try {
        const up::Updater updater(settings);
        auto release = updater.check({});
        if (!release) {
            std::printf("no update\n");
            return 1;
        }
        up::ProgressEvents events([](common::Json) {});
        auto staged = updater.download(*release, events);
        updater.install(*staged);
    } catch (const up::UpdateError& e) {
        std::printf("refused: %s\n", e.what());
        return 1;
    }
    ::setenv("PIVRA_PROBE_RESTARTED", "1", 1);
    const std::string error = platform::restart_process(std::vector<std::string>(argv, argv + argc));
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
}
