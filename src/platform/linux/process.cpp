#include "platform/process.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

// The executable to run again. /proc/self/exe names this program's file however it was started;
// but after an update has put a new file in its place, the link leads to the old, deleted one
// (its target then ends in " (deleted)"), and the new file at the same path is the one to run.
std::string executable_to_restart() {
    constexpr std::string_view deleted = " (deleted)";
    char target[4096];
    ssize_t n = ::readlink("/proc/self/exe", target, sizeof target - 1);
    if (n > 0) {
        std::string path(target, static_cast<std::size_t>(n));
        if (path.ends_with(deleted)) {
            path.resize(path.size() - deleted.size());
            if (::access(path.c_str(), X_OK) == 0) return path;
        }
    }
    return "/proc/self/exe";
}

}  // namespace

std::filesystem::path executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("/proc/self/exe") : path;
}

std::string restart_process(const std::vector<std::string>& args) {
    if (args.empty()) return "the program's argument list is empty";
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string executable = executable_to_restart();
    std::fflush(nullptr);
    ::execv(executable.c_str(), argv.data());
    return std::string("cannot restart the program: ") + std::strerror(errno);
}

}  // namespace platform
