#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "lib/run.hpp"
#include "platform/threads.hpp"

int main(int argc, char** argv) {
    platform::init_windowing_threads();
    int code = 101;
    try {
        code = pivra::run(std::vector<std::string>(argv, argv + argc));
        // Detached watcher threads may still be running: end here rather than unwind statics.
        std::fflush(nullptr);
        std::_Exit(code);
    } catch (const std::exception& e) {
        common::log_line(std::string("error while running the application: ") + e.what());
    } catch (...) {
        common::log_line("error while running the application");
    }
    return code;
}
