// A program for the restart test. First run: optionally replaces its own executable file with a
// copy (as an update does), then restarts itself through platform::restart_process. Second run:
// prints its arguments and whether it runs from the file now at its path ("fresh") or from a
// deleted one ("deleted").

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (!std::getenv("PIVRA_PROBE_RESTARTED")) {
        ::setenv("PIVRA_PROBE_RESTARTED", "1", 1);
        if (std::getenv("PIVRA_PROBE_REPLACE")) {
            const fs::path self = fs::read_symlink("/proc/self/exe");
            const fs::path copy = self.string() + ".new";
            fs::copy_file("/proc/self/exe", copy, fs::copy_options::overwrite_existing);
            fs::permissions(copy, fs::perms::owner_all);
            fs::rename(copy, self);
        }
        const std::string error = platform::restart_process(std::vector<std::string>(argv, argv + argc));
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::printf("%s", exe.ends_with(" (deleted)") ? "deleted" : "fresh");
    for (int i = 1; i < argc; ++i) std::printf(" [%s]", argv[i]);
    std::printf("\n");
    return 0;
}
