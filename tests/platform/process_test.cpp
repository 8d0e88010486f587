// Restarting runs the program again in place, with the same arguments, and after an update has
// replaced the executable file it runs the new file.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
}

TEST(Restart, RunsAgainWithTheSameArgumentsAndTheNewFile) {
    char pattern[] = "/tmp/pivra-restart-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const fs::path probe = dir / "probe";
    fs::copy_file(PIVRA_RESTART_PROBE, probe);

    EXPECT_EQ(run("'" + probe.string() + "' 'a b' '' c"), "fresh [a b] [] [c]\n");
    EXPECT_EQ(run("PIVRA_PROBE_REPLACE=1 '" + probe.string() + "' x"), "fresh [x]\n");
    fs::remove_all(dir);
}

}  // namespace
